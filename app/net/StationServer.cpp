/*
 * Runs the life cycle of a station server and its sending side. A start settles the pairing code,
 * binds a port, then hooks up accepting, keep-awake and the announcement; a stop undoes this and
 * allows another start, while dispose does not. Both empty the shared socket tables (peers_,
 * pairings_, unpaired_, requests_) that the accepting and pairing code fills. Three single-shot
 * timers cover what changes through time alone: the guard's next change and two throttled log
 * lines.
 */
#include "StationServer.h"

#include "DnsSd.h"
#include "NetGuard.h"
#include "NetMsg.h"
#include "StationId.h"
#include "StationProtocol.h"
#include "analytics/Analytics.h"
#include "platform/KeepAwake.h"
#include "settings/PreferenceStore.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <utility>

namespace brivon {

namespace {

std::shared_ptr<StationServer> makeServer(state::Ref& ref, bool withStationId) {
    StationServer::Services services{.dnsSd = ref.read(dnsSdProvider),
                                     .keepAwake = ref.read(keepAwakeProvider),
                                     .analytics = ref.read(analyticsProvider)};
    if (withStationId) {
        // Held weakly so that the server does not prolong the store's life. If the store is gone
        // the id comes back empty, and announce then leaves "id" out of the TXT record.
        const std::weak_ptr<PreferenceStore> preferences = ref.read(preferenceStoreProvider);
        services.stationId = [preferences] {
            const auto store = preferences.lock();
            return store ? stationIdOf(*store) : QString();
        };
    }
    auto server = std::make_shared<StationServer>(std::move(services));
    // The dispose hook gets a weak pointer, so the hook itself does not keep the server alive.
    const std::weak_ptr<StationServer> weak = server;
    ref.onDispose([weak] {
        if (auto owned = weak.lock()) owned->dispose();
    });
    return server;
}

// bounded(9000) yields 0 to 8999, so the code runs from 1000 to 9999: four digits, with no leading
// zero to lose.
QString drawCode() {
    return QString::number(1000 + QRandomGenerator::system()->bounded(9000));
}

// IPv4 addresses of the machine's interfaces, loopback and link-local left out.
QStringList listLocalAddresses() {
    QStringList addresses;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
            continue;
        addresses.append(address.toString());
    }
    return addresses;
}

}  // namespace

const state::Provider<std::shared_ptr<StationServer>> stationServerProvider{
    "stationServer", [](state::Ref& ref) { return makeServer(ref, true); }};

const state::Provider<std::shared_ptr<StationServer>> assetServerProvider{
    "assetServer", [](state::Ref& ref) { return makeServer(ref, false); }};

// guard_ is built from services_.timings after the argument was moved away. That works because
// services_ is declared before guard_, so keep that order in the class.
StationServer::StationServer(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      guard_(services_.timings),
      upgrader_(new QWebSocketServer(QStringLiteral("Brivon"), QWebSocketServer::NonSecureMode, this)),
      inbox_(new PeerInbox(
          [this](const PeerPtr& peer, const std::optional<Json>& message) {
              guarded("[station]", [&] { fromPeer(peer, message); });
          },
          this)),
      guardWatch_(new QTimer(this)),
      evictionLogEnd_(new QTimer(this)),
      refusalLogEnd_(new QTimer(this)) {
    // readHead stops counting a socket before handing it to the upgrader, so the station's own
    // head deadline no longer covers it; this timeout does.
    upgrader_->setHandshakeTimeout(services_.timings.requestHeadDeadline);
    guardWatch_->setSingleShot(true);
    // watchGuard arms the timer again for the change after this one, so a single timer walks
    // through them all.
    connect(guardWatch_, &QTimer::timeout, this, [this] {
        watchGuard();
        notify();
    });
    evictionLogEnd_->setSingleShot(true);
    connect(evictionLogEnd_, &QTimer::timeout, this, [this] {
        logWhenDue(evictionLog_.due(services_.timings.clock()), evictionLog_, evictionLogEnd_, &StationServer::logEvictions);
    });
    refusalLogEnd_->setSingleShot(true);
    connect(refusalLogEnd_, &QTimer::timeout, this, [this] {
        logWhenDue(refusalLog_.due(services_.timings.clock()), refusalLog_, refusalLogEnd_, &StationServer::logRefusals);
    });
    connect(upgrader_, &QWebSocketServer::newConnection, this, [this] { upgraded(); });
    // The object's address makes the reason differ between servers alive in one process, so one
    // server's release does not name another's hold.
    keepAwakeReason_ = QStringLiteral("station:%1").arg(quintptr(this), 0, 16);
}

// disposed_ is set first so that the notify at the end of stop emits nothing from an object being
// destroyed.
StationServer::~StationServer() {
    disposed_ = true;
    stop();
}

void StationServer::notify() {
    if (!disposed_) emit changed();
}

quint16 StationServer::port() const {
    return http_ ? http_->serverPort() : 0;
}

std::optional<QString> StationServer::announcedName() const {
    if (!announcement_) return std::nullopt;
    return announcement_->instanceName();
}

// http_ is set only once listening has succeeded, because a non-null http_ is what counts as
// running. A failure leaves it null, and start may call again with another port.
bool StationServer::bind(quint16 port) {
    auto* server = new QTcpServer(this);
    if (!server->listen(services_.listenAddress, port)) {
        qDebug().noquote() << "[station] não foi possível escutar na porta" << port << server->errorString();
        lastError_ = FailureSummary{FailureKind::NoNetworkPort};
        delete server;
        return false;
    }
    http_ = server;
    return true;
}

void StationServer::start(const QString& name, bool advertise, std::optional<QString> code) {
    if (http_ || disposed_) return;
    if (services_.analytics) services_.analytics->track(QStringLiteral("network.station"));
    name_ = name;
    // Starting again with the same code keeps the guard's counts and pairings; only a differing
    // code resets them. A drawn code may by chance equal the old one, and then they stay too.
    const QString previous = std::exchange(code_, code ? *code : drawCode());
    // The pause, the counts and the pairings belong to the code that was guessed at.
    if (code_ != previous) {
        guard_.newCode();
        watchGuard();
    }
    lastError_.reset();

    // An announced station asks for its usual port first and, if that is taken, for port 0, which
    // lets the system choose a free one. An unannounced one asks for port 0 from the outset.
    if (!bind(advertise ? services_.announcedPort : 0) && !bind(0)) {
        notify();
        return;
    }
    // The first attempt may have left an error behind although the second one succeeded.
    lastError_.reset();
    connect(http_, &QTcpServer::newConnection, this, [this] { accept(); });
    connect(http_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        qDebug().noquote() << "[station]" << (http_ ? http_->errorString() : QString());
    });

    // Acquired only after a successful bind, to match the release in stop, which happens only when
    // http_ was set.
    if (services_.keepAwake) services_.keepAwake->acquire(keepAwakeReason_);
    localAddresses_ = listLocalAddresses();
    if (advertise) announce();
    qDebug().noquote() << "[station] ouvindo na porta" << port();
    notify();
}

void StationServer::announce() {
    if (!services_.dnsSd) {
        qDebug().noquote() << "[station] bonjour: sem serviço DNS-SD";
        return;
    }
    TxtEntries txt{{QStringLiteral("ver"), QString::number(station::protocolVersion)},
                   {QStringLiteral("name"), name_},
                   {QStringLiteral("cam"), QStringLiteral("0")}};
    if (services_.stationId) {
        // The id is read once and kept for later announcements. An empty answer is not kept, so
        // the next announcement asks again.
        if (stationId_.isEmpty()) stationId_ = services_.stationId();
        if (!stationId_.isEmpty()) txt.emplace_back(QStringLiteral("id"), stationId_);
    }
    const ServiceRecord record{.type = station::serviceType,
                               .instanceName = station::instancePrefix + name_,
                               .port = port(),
                               .txt = std::move(txt)};
    // A failed announcement is only logged: the server goes on listening and can still be reached
    // by address.
    try {
        announcement_ = services_.dnsSd->announce(
            record, [](const QString& error) { qDebug().noquote() << "[station] bonjour:" << error; });
    } catch (const std::exception& error) {
        qDebug().noquote() << "[station] bonjour:" << error.what();
    }
}

void StationServer::stop() {
    std::vector<QPointer<QWebSocket>> closing;
    // peers_ is emptied before any socket closes, so when the sockets end, socketEnded finds no
    // peer and onPeerLeft_ is not called for a stop.
    for (const PeerPtr& peer : std::exchange(peers_, {})) closing.push_back(peer->socket);
    for (const auto& [socket, pairing] : pairings_.asKeyValueRange()) closing.push_back(socket);
    pairings_.clear();
    unpaired_.clear();
    inbox_->clear();
    for (const QPointer<QWebSocket>& socket : closing) {
        if (!socket) continue;
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        // A peer that does not answer the close is cut.
        QTimer::singleShot(services_.timings.closeWait, socket, [socket] {
            if (socket) socket->abort();
        });
    }
    // The set is swapped out first because the sockets' destroyed handlers remove entries from
    // requests_, which must not change under this loop.
    for (QTcpSocket* request : std::exchange(requests_, {})) request->abort();
    announcement_.reset();
    if (http_) {
        http_->close();
        http_->deleteLater();
        http_ = nullptr;
        if (services_.keepAwake) services_.keepAwake->release(keepAwakeReason_);
        qDebug().noquote() << "[station] parado";
    }
    notify();
}

void StationServer::liftPairingPause() {
    if (!guard_.isPaused()) return;
    guard_.liftPause();
    watchGuard();
    qDebug().noquote() << "[station] pausa dos pareamentos encerrada";
    notify();
}

void StationServer::pairingCodeRenewed() {
    guard_.newCode();
    watchGuard();
    qDebug().noquote() << "[station] código novo: contagens de códigos errados zeradas";
    notify();
}

// Without a count to write now, the pending line waits for its time: with nextLineAt at 65,000 and
// the clock at 60,000 the timer runs 5,000 ms. A running timer is left alone, so a burst of events
// does not push the line back.
void StationServer::logWhenDue(std::optional<int> count, LogThrottle& log, QTimer* timer, void (StationServer::*write)(int)) {
    if (count) return (this->*write)(*count);
    // A timer that ended a little early, or a clock that stepped back, arms it again.
    if (log.hasPending() && !timer->isActive())
        timer->start(int(std::max<qint64>(log.nextLineAt() - services_.timings.clock(), 0)));
}

// Must follow every change to the guard, since the armed time is then out of date. A moment
// already past gives 0 ms and fires on the next turn of the event loop.
void StationServer::watchGuard() {
    const std::optional<qint64> next = guard_.nextChangeAt();
    if (!next) return guardWatch_->stop();
    guardWatch_->start(int(std::max<qint64>(*next - services_.timings.clock(), 0)));
}

// disposed_ goes up before stop so that nothing is emitted, and start refuses from then on.
// Clearing the hooks releases whatever they captured, even if someone still holds the server.
void StationServer::dispose() {
    if (disposed_) return;
    disposed_ = true;
    stop();
    disconnect(this, &StationServer::changed, nullptr, nullptr);
    onPeerMessage_ = {};
    onPeerJoined_ = {};
    onPeerLeft_ = {};
    stateSnapshot_ = {};
    assetClients_ = {};
}

QFuture<void> StationServer::kick(const PeerPtr& peer) {
    // Shared because QPromise can only be moved, while the finishing lambda is copied into two
    // connections.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const QPointer<QWebSocket> socket = peer ? peer->socket : nullptr;
    // A socket that is gone or already unconnected will not emit disconnected, so the future has
    // to finish here.
    if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
        if (peer) drop(peer);
        promise->finish();
        return done;
    }
    // Both disconnected and destroyed may arrive for one socket; the second finds the future
    // finished.
    auto finish = [promise] {
        if (!promise->future().isFinished()) promise->finish();
    };
    connect(socket, &QWebSocket::disconnected, this, finish);
    connect(socket, &QObject::destroyed, this, finish);
    socket->close(QWebSocketProtocol::CloseCodeNormal, station::kickedReason);
    QTimer::singleShot(services_.timings.closeWait, socket, [socket] {
        if (socket) socket->abort();
    });
    drop(peer);
    return done;
}

// Returns false for a peer already dropped, so a kick followed by the socket's end reports the
// leaving once. The peer is out of peers_ before onPeerLeft_ runs, so a hook that broadcasts does
// not reach it.
bool StationServer::drop(const PeerPtr& peer) {
    const auto it = std::find(peers_.begin(), peers_.end(), peer);
    if (it == peers_.end()) return false;
    peers_.erase(it);
    inbox_->forget(peer);
    if (onPeerLeft_) onPeerLeft_(peer);
    notify();
    return true;
}

void StationServer::send(const PeerPtr& peer, const QString& type, const Json& fields) {
    if (peer && peer->socket) peer->socket->sendTextMessage(NetMsg::encode(type, fields));
}

void StationServer::broadcast(const QString& type, const Json& fields, const PeerPtr& except) {
    if (peers_.empty()) return;
    const QString text = NetMsg::encode(type, fields);
    for (const PeerPtr& peer : peers_)
        if (peer != except && peer->socket) peer->socket->sendTextMessage(text);
}

// The cache is filled even with no peers connected, because pair sends it to whoever comes later.
void StationServer::sendState(const QString& outputId, const QString& stateJson) {
    stateCache_.set(outputId, stateJson);
    broadcast(QStringLiteral("state"), NetMsg::stateFields(outputId, stateJson));
}

// The two messages go out back to back, and a WebSocket keeps their order, so the receiver can
// match the bytes to the "frame" header just before them.
void StationServer::sendFrame(const PeerPtr& peer, const QByteArray& jpeg, const QString& kind, int width, int height) {
    if (!peer || !peer->socket) return;
    send(peer, QStringLiteral("frame"), Json{{"kind", kind.toStdString()}, {"w", width}, {"h", height}});
    peer->socket->sendBinaryMessage(jpeg);
}

}  // namespace brivon
