#pragma once

#include "ClientStatus.h"
#include "PeerRole.h"
#include "StationTimings.h"
#include "model/Json.h"
#include "model/OrderedMap.h"
#include "model/OutputState.h"
#include "state/Provider.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace brivon {

class Analytics;
class AppLocalizations;

// The peer side of the station protocol: one WebSocket to one station, the hello, the pairing
// outcome, pings, the output states the station sends and the pictures it announces. Emits
// `changed` on every change of status, error or states; never after dispose. It never
// reconnects by itself.
class StationClient : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<Analytics> analytics;
        // The message set that default names of received scenes come from.
        std::function<std::shared_ptr<const AppLocalizations>()> l10n;
        StationTimings timings;
    };
    using OnMessage = std::function<void(const Json& message)>;
    using OnFrame = std::function<void(const QByteArray& jpeg, const Json& header)>;

    explicit StationClient(Services services, QObject* parent = nullptr);
    // A shared client that is deleted once the event loop is back, so whoever drops it while it
    // notifies (a status watch) does not delete it under its own signal.
    static std::shared_ptr<StationClient> make(Services services);
    ~StationClient() override;

    // Replaces any current connection and pairs with the station. Finishes once the hello is sent
    // or the attempt ended; the outcome shows in the status and the last error.
    QFuture<void> connect(const QString& code, const QString& host, const QString& name, int port, PeerRole role,
                          std::optional<int> assetsPort = std::nullopt);
    // Writes the message while connected and answers its number (rising over the client's
    // life); otherwise writes nothing and answers 0.
    quint64 send(const QString& type, const Json& fields = Json::object());
    // Asks the station to confirm what it was sent: a ping, which it answers only once it has
    // handled every message sent before it. `confirmed` follows the answer.
    void confirm();
    // Whether the station handled that message on the current connection.
    bool received(quint64 message) const { return message > connectionStart_ && message <= confirmed_; }
    // Drops any attempt in progress and closes the connection (code 1000); finishes once closed.
    QFuture<void> disconnect();
    // Once: disconnects and stops notifying. Later connects do nothing.
    void dispose();

    ClientStatus status() const { return status_; }
    // True while connected to a station that has sent nothing, pongs included, for the silence
    // the timings allow; the connection stays, and the next message ends it.
    bool isSilent() const { return silent_ && status_ == ClientStatus::connected; }
    int generation() const { return generation_; }
    const QString& stationName() const { return stationName_; }
    const QString& host() const { return host_; }
    int port() const { return port_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    // True until the time the station gave when it last held this client's hello back, on the
    // client's clock.
    bool isHeldBack() const { return heldBackUntil_ && services_.timings.clock() < *heldBackUntil_; }
    // Network outputs record why a connect they gave up on ended.
    void setLastError(std::optional<QString> error) { lastError_ = std::move(error); }
    // Output id → the last state received for it; emptied whenever the connection ends.
    const OrderedMap<OutputStatePtr>& states() const { return states_; }
    // "http://" host ":" port of the last connect.
    QString httpBase() const;
    // The station's address as this connection sees it, while a socket is open.
    std::optional<QString> remoteAddress() const;

    void setOnMessage(OnMessage hook) { onMessage_ = std::move(hook); }
    void setOnFrame(OnFrame hook) { onFrame_ = std::move(hook); }

signals:
    void changed();
    // The station has handled more of what it was sent (see received()).
    void confirmed();

private:
    void notify();
    bool isCurrent(int generation, const QWebSocket* socket) const;
    QFuture<void> endConnection();
    void open(int generation, PeerRole role, const QString& name, const QString& code, std::optional<int> assetsPort);
    // Ends the future of the connect in progress: its hello went out or it ended.
    void finishAttempt();
    void handle(const QString& text);
    void handleFrame(const QByteArray& bytes);
    void fail(const QString& error);
    void closed();
    void ping();
    void ponged();
    // The station said something: it answers again.
    void heard();
    // Nothing sent before now counts as received on the next connection.
    void forgetReceipts();

    Services services_;
    QPointer<QWebSocket> socket_;
    int generation_ = 0;
    QTimer ping_;
    ClientStatus status_ = ClientStatus::disconnected;
    QString stationName_;
    QString host_;
    int port_ = 0;
    std::optional<QString> lastError_;
    std::optional<qint64> heldBackUntil_;
    OrderedMap<OutputStatePtr> states_;
    std::optional<Json> pendingFrame_;
    std::shared_ptr<QPromise<void>> attempt_;
    // The number of the last message sent; the last one before the current connection; the last
    // one the station confirmed; for each ping in flight, the last message sent before it.
    quint64 sent_ = 0;
    quint64 connectionStart_ = 0;
    quint64 confirmed_ = 0;
    std::deque<quint64> pings_;
    bool confirmWanted_ = false;
    // When the station last sent anything, on the timings' clock; whether that is too long ago.
    qint64 lastHeard_ = 0;
    bool silent_ = false;
    OnMessage onMessage_;
    OnFrame onFrame_;
    bool disposed_ = false;
};

// The controller side's one client.
extern const state::Provider<std::shared_ptr<StationClient>> stationClientProvider;

}  // namespace brivon
