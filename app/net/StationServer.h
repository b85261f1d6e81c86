#pragma once

#include "LogThrottle.h"
#include "PairingGuard.h"
#include "PeerInbox.h"
#include "Peer.h"
#include "StationTimings.h"
#include "model/Json.h"
#include "model/OrderedMap.h"
#include "state/Provider.h"
#include "state/UserError.h"

#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace brivon {

class Analytics;
class AssetResponse;
class DnsSd;
class DnsSdAnnouncement;
class KeepAwake;
class MediaStore;

// The HTTP and WebSocket server of a station: "/ws" pairs peers, "/asset" serves media files to
// them and "/" names the station. It keeps the paired peers, sends to one or all of them, caches
// each output's last state for newcomers and announces itself by DNS-SD. Emits `changed` after
// every start (also a failed one), pairing, drop of a peer, stop and wrong code, and when a pause
// ends or a wrong code leaves the day; never after dispose.
class StationServer : public QObject {
    Q_OBJECT

public:
    // Output id → the output-state text last sent to it, merged into the cache when a peer pairs.
    using StateSnapshot = std::function<OrderedMap<QString>()>;
    // Addresses besides the paired peers' that may download from "/asset".
    using AssetClients = std::function<QStringList()>;

    struct Services {
        std::shared_ptr<DnsSd> dnsSd;
        std::shared_ptr<KeepAwake> keepAwake;
        std::shared_ptr<Analytics> analytics;
        // Announced as the TXT "id", so a remembered code only goes to this very station; read
        // when the station is first announced.
        std::function<QString()> stationId;
        StationTimings timings;
        // Where to listen and the port an announced station asks for first.
        QHostAddress listenAddress = QHostAddress::AnyIPv4;
        quint16 announcedPort = 47100;
        // Unpaired sockets (request heads being read, sockets waiting for their hello). Past the
        // ceiling a newcomer closes the oldest socket of the address that holds the most; an
        // address that paired with the current code is never held to its share.
        int maxUnpaired = 256;
        int maxUnpairedPerAddress = 4;
    };

    explicit StationServer(Services services, QObject* parent = nullptr);
    ~StationServer() override;

    // Binds, listens, keeps the computer awake and announces (when `advertise`). Does nothing
    // while running, so a new name or code needs a stop first. Binding happens at once on the
    // event loop, so two starts never overlap: the second finds the server bound. A port that
    // cannot be bound at all leaves the server stopped with `lastError`.
    void start(const QString& name, bool advertise = true, std::optional<QString> code = std::nullopt);
    // Closes every peer with 1001, forgets the peers, ends the announcement, closes the server
    // (open requests are cut) and lets the computer sleep. The state cache stays.
    void stop();
    // Stops for good and never notifies again.
    void dispose();
    // Closes the peer's socket with 1000 "kicked", drops the peer at once and finishes when the
    // socket has closed.
    QFuture<void> kick(const PeerPtr& peer);

    bool isRunning() const { return http_ != nullptr; }
    // The bound port, 0 while stopped.
    quint16 port() const;
    const QString& name() const { return name_; }
    const QString& code() const { return code_; }
    const QStringList& localAddresses() const { return localAddresses_; }
    // What a user is told of the failure to listen; the system's reason went to the log.
    const std::optional<FailureSummary>& lastError() const { return lastError_; }
    // True while new addresses are refused: too many wrong codes from anywhere paused new
    // pairings, or the day's wrong codes spent the budget. Addresses that paired with the current
    // code are still checked. A new code ends both.
    bool pairingPaused() const { return guard_.isHoldingBack(); }
    // Wrong codes checked within the last day (since the last new code).
    int wrongCodesWithinDay() const { return guard_.wrongCodesWithinDay(); }
    // Ends the pause; the day's wrong codes still count.
    void liftPairingPause();
    // "New code": the old code's pairings and counts end (PairingGuard::newCode). A start with
    // another code does it by itself; the owner's choice does it also for a drawn code that
    // happens to equal the old one.
    void pairingCodeRenewed();
    // The instance name in use while announced (another one after a name collision).
    std::optional<QString> announcedName() const;
    // The paired peers in pairing order.
    std::vector<PeerPtr> peers() const { return peers_; }
    int nextPeerId() const { return nextPeerId_; }
    const OrderedMap<QString>& stateCache() const { return stateCache_; }

    void send(const PeerPtr& peer, const QString& type, const Json& fields = Json::object());
    // Encodes once and writes to every peer but `except`.
    void broadcast(const QString& type, const Json& fields = Json::object(), const PeerPtr& except = nullptr);
    // Caches the text as that output's state and sends it to every peer.
    void sendState(const QString& outputId, const QString& stateJson);
    // A "frame" header and then the JPEG bytes as one binary message.
    void sendFrame(const PeerPtr& peer, const QByteArray& jpeg, const QString& kind, int width, int height);

    // "/asset" serves from this store's media paths; none answers every "/asset" with 404.
    void setMediaRoot(std::shared_ptr<const MediaStore> store) { mediaRoot_ = std::move(store); }
    void setAssetClients(AssetClients clients) { assetClients_ = std::move(clients); }
    void setStateSnapshot(StateSnapshot snapshot) { stateSnapshot_ = std::move(snapshot); }
    void setOnPeerMessage(std::function<void(const PeerPtr&, const Json&)> hook) { onPeerMessage_ = std::move(hook); }
    // Reads paired peers' texts into messages (NetMsg::decode unless set); a large one is read on a
    // worker thread, and every message still reaches `onPeerMessage` in its peer's order.
    void setMessageReader(PeerInbox::Reader reader) { inbox_->setReader(std::move(reader)); }
    // Peers' messages being read on a worker thread.
    int messagesBeingRead() const { return inbox_->reading(); }
    void setOnPeerJoined(std::function<void(const PeerPtr&)> hook) { onPeerJoined_ = std::move(hook); }
    void setOnPeerLeft(std::function<void(const PeerPtr&)> hook) { onPeerLeft_ = std::move(hook); }

signals:
    void changed();

private:
    // A socket between its upgrade and its first message.
    struct Pairing;
    // A socket that has not paired: its address and when it came, in admission order.
    struct Unpaired {
        QString address;
        quint64 order = 0;
    };

    void notify();
    // Writes a throttled line now when `count` says so, or arms `timer` for when it may be.
    void logWhenDue(std::optional<int> count, LogThrottle& log, QTimer* timer, void (StationServer::*write)(int));
    bool bind(quint16 port);
    void announce();

    // HTTP side (StationServer_Http.cpp).
    void accept();
    bool admitUnpaired(QObject* socket, const QString& address);
    bool makeRoomFor(const QString& address, bool trusted);
    void closeUnpaired(QObject* socket);
    void logEvictions(int count);
    void forgetUnpaired(QObject* socket);
    // Paired now, paired with the current code, or allowed to download.
    bool isTrusted(const QString& address) const;
    void readHead(QTcpSocket* socket);
    void answerAsset(QTcpSocket* socket, const QByteArray& method, const QString& path);
    bool mayDownload(const QString& address) const;

    // WebSocket side (StationServer_Pairing.cpp).
    void upgraded();
    void firstMessage(QWebSocket* socket, std::optional<Json> hello);
    void checkCode(QWebSocket* socket, const Json& hello);
    void refuse(QWebSocket* socket, const QString& error, Json fields = Json::object());
    // Refuses a hello unchecked, telling the desk how long such hellos are held back.
    void holdBack(QWebSocket* socket, const QString& address, qint64 held);
    void logRefusals(int count);
    void wrongCode(const QString& address);
    // Tells the screens when what the guard says next changes by itself.
    void watchGuard();
    void pair(QWebSocket* socket, const Json& hello);
    void receivedText(QWebSocket* socket, const QString& text);
    void received(QWebSocket* socket, std::optional<Json> message);
    void fromPeer(const PeerPtr& peer, const std::optional<Json>& message);
    void socketEnded(QWebSocket* socket);
    PeerPtr peerOf(const QWebSocket* socket) const;
    bool drop(const PeerPtr& peer);

    Services services_;
    PairingGuard guard_;
    QWebSocketServer* upgrader_;
    QTcpServer* http_ = nullptr;
    std::unique_ptr<DnsSdAnnouncement> announcement_;
    QString keepAwakeReason_;
    QString stationId_;

    std::vector<PeerPtr> peers_;
    int nextPeerId_ = 1;
    OrderedMap<QString> stateCache_;
    QString name_;
    QString code_;
    QStringList localAddresses_;
    std::optional<FailureSummary> lastError_;
    bool disposed_ = false;

    PeerInbox* inbox_;
    // Ends when a pause does or a wrong code leaves the day, to tell the screens.
    QTimer* guardWatch_;

    QHash<QObject*, Unpaired> unpaired_;
    // Unpaired sockets closed to make room: a line a minute at most, with their count.
    LogThrottle evictionLog_{60'000};
    QTimer* evictionLogEnd_;
    // Refused hellos: a line a minute at most, with their count and the last one's address.
    LogThrottle refusalLog_{60'000};
    QTimer* refusalLogEnd_;
    QString lastRefusal_;
    quint64 nextUnpairedOrder_ = 0;
    QHash<QWebSocket*, std::shared_ptr<Pairing>> pairings_;
    // HTTP requests being read or answered.
    QSet<QTcpSocket*> requests_;

    std::shared_ptr<const MediaStore> mediaRoot_;
    AssetClients assetClients_;
    StateSnapshot stateSnapshot_;
    std::function<void(const PeerPtr&, const Json&)> onPeerMessage_;
    std::function<void(const PeerPtr&)> onPeerJoined_;
    std::function<void(const PeerPtr&)> onPeerLeft_;
};

// The device's own station, announced.
extern const state::Provider<std::shared_ptr<StationServer>> stationServerProvider;
// A desk's asset server: the same server, unannounced, for the stations its outputs feed.
extern const state::Provider<std::shared_ptr<StationServer>> assetServerProvider;

}  // namespace brivon
