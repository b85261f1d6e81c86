#pragma once

#include "NetOutputs.h"
#include "StationTimings.h"
#include "model/OrderedMap.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace brivon {

class KnownStations;
class StationClient;
class StationServer;

// Network outputs through stations: one StationClient per linked output, paired as a desk
// ("master"), through which each change of the output's state goes to its station. The desk's
// asset server (started on the first connect) lets only the stations of connected links
// download its media. A link that loses its station is retried every few seconds, following
// the station to a new port when discovery sees it there under its name and id; a station seen
// at another host waits for a code typed for it.
class StationNetOutputs : public NetOutputs {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<StationServer> assetServer;
        std::shared_ptr<KnownStations> known;
        // The name sent in the hello.
        std::function<QString()> deviceName;
        // The stations discovery sees now.
        std::function<std::vector<FoundStation>()> discovered;
        // A new client for a link.
        std::function<std::shared_ptr<StationClient>()> makeClient;
        StationTimings timings;
    };

    explicit StationNetOutputs(Services services, QObject* parent = nullptr);
    ~StationNetOutputs() override;

    std::vector<QString> outputIds() const override;
    std::vector<QString> connectedOutputIds() const override;
    bool isConnected(const QString& outputId) const override;
    bool isSilent(const QString& outputId) const override;
    std::optional<QString> stationName(const QString& outputId) const override;
    std::optional<FoundStation> stationOf(const QString& outputId) const override;
    bool needsNewCode(const QString& outputId) const override;
    std::optional<QString> receivedState(const QString& outputId) const override;

    QFuture<std::optional<QString>> connect(const QString& outputId, const FoundStation& station, const QString& code,
                                            bool retryOnFailure = false) override;
    QFuture<void> close(const QString& outputId) override;
    void send(const QString& outputId, const QString& stateJson) override;
    QFuture<void> autoConnect(const std::vector<QString>& outputIds,
                              const std::vector<FoundStation>& discovered) override;

    std::vector<KnownStation> known() const override;
    std::optional<KnownStation> knownFor(const FoundStation& station) const override;
    QFuture<void> loadKnown() override;

    // Ends every link and connect in progress; stops notifying. The asset server is left to its
    // owner.
    void dispose();

    // The client of an output's link (for tests and diagnostics).
    std::shared_ptr<StationClient> clientOf(const QString& outputId) const;

private:
    struct Link {
        FoundStation station;
        std::shared_ptr<StationClient> client;
        QString code;
        std::unique_ptr<QTimer> retry;
        bool needsNewCode = false;
        // The last state sent on the link and the client's number for that message.
        QString sentState;
        quint64 sentMessage = 0;
    };
    using LinkPtr = std::shared_ptr<Link>;
    using Result = std::shared_ptr<QPromise<std::optional<QString>>>;

    LinkPtr linkOf(const QString& outputId) const;
    bool isPending(const QString& outputId, quint64 token) const;
    void notify();
    quint16 assetPort() const;
    void ensureAssetServer();
    QStringList connectedAddresses() const;

    // StationNetOutputs_Links.cpp
    void connectLink(const QString& outputId, const FoundStation& station, const QString& code, bool retry,
                     quint64 token, const Result& result);
    void finishConnect(const QString& outputId, const LinkPtr& link, bool retry, quint64 token, const Result& result);
    QFuture<void> endLink(const QString& outputId);
    void removeLink(const QString& outputId, const LinkPtr& link);
    void watch(const QString& outputId, const LinkPtr& link);
    void reconnect(const QString& outputId, const LinkPtr& link);
    void dial(const QString& outputId, const LinkPtr& link);
    // Polls until the client is no longer connecting, the wait is over or this is disposed.
    void awaitWelcome(const std::shared_ptr<StationClient>& client, std::function<void()> then);
    void replayLastState(const QString& outputId, StationClient& client);
    // Sends the state on the link and asks the station to confirm it.
    void sendOn(const QString& outputId, Link& link, const QString& stateJson);
    std::optional<FoundStation> followByName(const FoundStation& station) const;

    Services services_;
    OrderedMap<LinkPtr> links_;
    QHash<QString, quint64> pending_;
    quint64 nextToken_ = 0;
    OrderedMap<QString> lastStates_;
    quint64 sentCount_ = 0;
    bool disposed_ = false;
};

}  // namespace brivon
