/*
 * Runs the peer end of a station connection over one WebSocket at a time. A connect first retires
 * the previous socket, then opens a new one, sends the hello when the socket is up, and counts as
 * connected only once the welcome arrives. Incoming text is sorted by type, and a frame header is
 * held until the binary message that follows it. Each connect and disconnect raises a generation
 * number, and the socket callbacks act only while their own generation and socket are still the
 * current ones. Sent messages are numbered, so that the answers to pings can tell which of them
 * the station has handled.
 */
#include "StationClient.h"

#include "AddressText.h"
#include "HeldBack.h"
#include "MessageCaps.h"
#include "NetGuard.h"
#include "NetMsg.h"
#include "ShownName.h"
#include "StationProtocol.h"
#include "analytics/Analytics.h"
#include "l10n/L10n.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QPromise>
#include <QWebSocket>

#include <cmath>

namespace brivon {

const state::Provider<std::shared_ptr<StationClient>> stationClientProvider{
    "stationClient", [](state::Ref& ref) {
        state::Container& container = ref.container();
        // The message set is read through the container at each use, not captured here, so a state
        // message is decoded with the set in force when it arrives.
        auto client = StationClient::make(
            {.analytics = ref.read(analyticsProvider), .l10n = [&container] { return container.read(l10nProvider); }});
        // The dispose hook holds the client weakly: a strong pointer would keep it alive for as
        // long as the hook exists.
        const std::weak_ptr<StationClient> weak = client;
        ref.onDispose([weak] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return client;
    }};

namespace {

// Closes a socket this client no longer uses (1000 when it is open) and finishes once it is gone.
QFuture<void> retire(QWebSocket* socket, std::chrono::milliseconds closeWait) {
    // Without a socket there is nothing to wait for. One that is not open has no closing handshake
    // to finish, so it is aborted and the future is ready at once.
    if (!socket) return QtFuture::makeReadyFuture();
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return QtFuture::makeReadyFuture();
    }
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    // Runs from the disconnected signal or from the timer, and the abort in the timer can raise
    // that signal too, so a second run must find the promise finished and do nothing.
    auto finish = [closed, socket] {
        if (closed->future().isFinished()) return;
        closed->finish();
        socket->deleteLater();
    };
    QObject::connect(socket, &QWebSocket::disconnected, socket, finish);
    // A peer that never answers the close would leave the future pending for good, so after the
    // wait the socket is aborted. Timer and signal are both bound to the socket and go away with
    // it.
    QTimer::singleShot(closeWait, socket, [socket, finish] {
        socket->abort();
        finish();
    });
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    return closed->future();
}

// Longer than any pause a station sets; a larger figure is not believed.
constexpr double longestHoldBack = 2 * 24 * 3600;

QString socketErrorCode(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return station::errors::refused;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError: return station::errors::unreachable;
    case QAbstractSocket::SocketTimeoutError: return station::errors::timeout;
    case QAbstractSocket::RemoteHostClosedError: return station::errors::closed;
    default: return station::errors::network;
    }
}

}  // namespace

std::shared_ptr<StationClient> StationClient::make(Services services) {
    return std::shared_ptr<StationClient>(new StationClient(std::move(services)),
                                          [](StationClient* client) { client->deleteLater(); });
}

StationClient::StationClient(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    ping_.setInterval(services_.timings.pingInterval);
    QObject::connect(&ping_, &QTimer::timeout, this, [this] { ping(); });
}

// Going disposed first keeps notify quiet, and cutting the signals before the abort keeps the
// socket from calling into an object being destroyed. The last step ends a connect someone may
// still be waiting on.
StationClient::~StationClient() {
    disposed_ = true;
    ping_.stop();
    if (QWebSocket* socket = socket_) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
    finishAttempt();
}

void StationClient::notify() {
    if (!disposed_) emit changed();
}

void StationClient::finishAttempt() {
    // The member is emptied before the promise finishes, so repeated calls are harmless and code
    // that runs on the finish never meets the old attempt.
    if (auto attempt = std::exchange(attempt_, nullptr); attempt && !attempt->future().isFinished()) attempt->finish();
}

bool StationClient::isCurrent(int generation, const QWebSocket* socket) const {
    return !disposed_ && generation_ == generation && socket_ == socket;
}

QString StationClient::httpBase() const {
    return QStringLiteral("http://%1:%2").arg(host_).arg(port_);
}

std::optional<QString> StationClient::remoteAddress() const {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return std::nullopt;
    return addressText(socket_->peerAddress());
}

QFuture<void> StationClient::connect(const QString& code, const QString& host, const QString& name, int port,
                                     PeerRole role, std::optional<int> assetsPort) {
    if (disposed_) return QtFuture::makeReadyFuture();
    const int generation = ++generation_;
    if (services_.analytics)
        services_.analytics->track(QStringLiteral("network.connect"), {{QStringLiteral("role"), peerRoleName(role)}});
    // A connect that is replaced still has its future finished, so its caller is not left waiting.
    finishAttempt();
    auto attempt = std::make_shared<QPromise<void>>();
    attempt->start();
    attempt_ = attempt;
    // Closing the old socket can take up to the close wait, and another connect or disconnect may
    // come in meanwhile. If this one is generation 3 and a disconnect makes it 4, the check fails
    // and no socket is opened. The local attempt is used there because the member may already
    // belong to a newer connect.
    state::whenFinished(endConnection(), this, [=, this](QFuture<void>) {
        if (disposed_ || generation_ != generation) {
            if (!attempt->future().isFinished()) attempt->finish();
            return;
        }
        host_ = host;
        port_ = port;
        // Cleared before the socket opens, because closed() reports a plain close only when no
        // error has been recorded for this attempt.
        lastError_.reset();
        heldBackUntil_.reset();
        silent_ = false;
        status_ = ClientStatus::connecting;
        notify();
        open(generation, role, name, code, assetsPort);
    });
    return attempt->future();
}

void StationClient::open(int generation, PeerRole role, const QString& name, const QString& code,
                         std::optional<int> assetsPort) {
    forgetReceipts();
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    MessageCaps::apply(*socket, station::textMessageBytes, station::binaryMessageBytes);
    socket_ = socket;

    // Covers the time until the socket is connected, not the wait for the welcome. As a child of
    // the socket it is deleted along with it.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, this, [this, generation, socket] {
        guarded("[client]", [&] {
            if (!isCurrent(generation, socket)) return;
            // Raised before failing, so anything still to come from this attempt no longer passes
            // isCurrent.
            ++generation_;
            fail(station::errors::timeout);
        });
    });
    QObject::connect(socket, &QWebSocket::connected, this, [=, this] {
        guarded("[client]", [&] {
            deadline->stop();
            if (!isCurrent(generation, socket)) {
                socket->close(QWebSocketProtocol::CloseCodeNormal);
                return;
            }
            Json hello{{"role", peerRoleName(role).toStdString()},
                       {"name", name.toStdString()},
                       {"code", code.toStdString()},
                       {"ver", station::protocolVersion}};
            if (assetsPort) hello["assetsPort"] = *assetsPort;
            socket->sendTextMessage(NetMsg::encode(QStringLiteral("hello"), hello));
            // The connect's future ends here while the status is still connecting; the welcome or
            // an error decides the outcome later.
            finishAttempt();
        });
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [=, this](const QString& text) {
        guarded("[client]", [&] {
            if (!isCurrent(generation, socket)) return;
            // Comes before the decoding, so even a message that cannot be read counts as a sign of
            // life.
            heard();
            handle(text);
        });
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [=, this](const QByteArray& bytes) {
        guarded("[client]", [&] {
            if (!isCurrent(generation, socket)) return;
            heard();
            handleFrame(bytes);
        });
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [=, this] {
        guarded("[client]", [&] {
            if (isCurrent(generation, socket)) closed();
        });
    });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [=, this](QAbstractSocket::SocketError error) {
                         guarded("[client]", [&] {
                             if (!isCurrent(generation, socket)) return;
                             qDebug().noquote() << "[client] erro do socket:" << socket->errorString();
                             fail(socketErrorCode(error));
                         });
                     });
    deadline->start(services_.timings.connectTimeout);
    socket->open(QUrl(QStringLiteral("ws://%1:%2%3").arg(host_).arg(port_).arg(station::socketPath)));
}

void StationClient::handle(const QString& text) {
    const std::optional<Json> message = NetMsg::decode(text);
    if (!message) return;
    const QString type = NetMsg::typeOf(*message);
    if (type == QLatin1String("frame")) {
        // Held for the next binary message. A second header arriving before any picture replaces
        // the first.
        pendingFrame_ = *message;
    } else if (type == QLatin1String("welcome")) {
        stationName_ = shownName(NetMsg::text(*message, "name").value_or(QString()));
        status_ = ClientStatus::connected;
        ping_.start();
        notify();
    } else if (type == QLatin1String("error")) {
        lastError_ = NetMsg::text(*message, "code").value_or(station::errors::badHello);
        // A station that held the hello back checked no code: the code may well be right.
        const std::optional<double> held = NetMsg::number(*message, station::heldBackField);
        // A figure that is not finite or is negative is ignored, and the plain bad code error
        // stays.
        if (lastError_ == station::errors::badCode && held && std::isfinite(*held) && *held >= 0) {
            // The cap is applied before the conversion, which keeps a huge figure within range,
            // and fractions round up. A hold of 2.3 becomes 3 seconds, ending 3000 ms from now on
            // the clock; 1000000 is cut to 172800.
            const auto seconds = qint64(std::ceil(std::min(*held, longestHoldBack)));
            const station::HoldScope scope =
                station::holdScopeByName(NetMsg::text(*message, station::heldBackScopeField).value_or(QString()));
            lastError_ = station::heldBackError(seconds, scope);
            heldBackUntil_ = services_.timings.clock() + seconds * 1000;
        }
        status_ = ClientStatus::disconnected;
        notify();
    } else if (type == QLatin1String("state")) {
        const std::optional<QString> state = NetMsg::text(*message, "state");
        if (!state) return;
        try {
            const std::shared_ptr<const AppLocalizations> l10n =
                services_.l10n ? services_.l10n() : lookupAppLocalizations(QStringLiteral("pt"));
            // Decoded in full before it is stored, so a state that throws leaves the last good one
            // for that output in place.
            OutputStatePtr decoded = OutputState::fromJson(decodeJson(state->toUtf8()), *l10n);
            states_.set(NetMsg::text(*message, "outputId").value_or(QStringLiteral("out-1")), std::move(decoded));
        } catch (const std::exception& error) {
            qDebug().noquote() << "[client] estado ilegível ignorado:" << error.what();
            return;
        }
        notify();
    } else if (type == QLatin1String("pong")) {
        ponged();
    } else if (onMessage_) {
        // Only types not handled above reach the hook.
        onMessage_(*message);
    }
}

void StationClient::handleFrame(const QByteArray& bytes) {
    // Taking the header empties it, so each one serves a single picture; binary data with no
    // header before it is dropped.
    const std::optional<Json> header = std::exchange(pendingFrame_, std::nullopt);
    if (header && onFrame_) onFrame_(bytes, *header);
}

void StationClient::fail(const QString& error) {
    ping_.stop();
    if (QWebSocket* socket = std::exchange(socket_, nullptr)) {
        // Detached before the abort, which could otherwise signal a disconnect and run closed() in
        // the middle of this.
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    states_ = {};
    pendingFrame_.reset();
    forgetReceipts();
    qDebug().noquote() << "[client] falha:" << error;
    lastError_ = error;
    status_ = ClientStatus::disconnected;
    notify();
    // Last, so that whoever awaits the connect finds the final status and error already set.
    finishAttempt();
}

void StationClient::closed() {
    ping_.stop();
    QWebSocket* socket = std::exchange(socket_, nullptr);
    const QString reason = socket->closeReason();
    qDebug().noquote() << "[client] fechado: code=" + QString::number(int(socket->closeCode())) + " reason=" + reason;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    if (reason == station::kickedReason) lastError_ = station::errors::kicked;
    // Only a connection that ends before its welcome, with no error known, is reported as closed.
    // An error the station sent before closing is kept, and a later drop without the kicked reason
    // sets none.
    if (status_ == ClientStatus::connecting && !lastError_) lastError_ = station::errors::closed;
    status_ = ClientStatus::disconnected;
    states_ = {};
    pendingFrame_.reset();
    forgetReceipts();
    notify();
    finishAttempt();
}

quint64 StationClient::send(const QString& type, const Json& fields) {
    if (status_ != ClientStatus::connected || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) return 0;
    socket_->sendTextMessage(NetMsg::encode(type, fields));
    // Only messages sent here are numbered; the hello and the pings are written directly and do
    // not count.
    return ++sent_;
}

void StationClient::heard() {
    lastHeard_ = services_.timings.clock();
    if (!std::exchange(silent_, false)) return;
    qDebug().noquote() << "[client] a estação voltou a responder";
    notify();
}

void StationClient::ping() {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    // Nothing closes the connection for it: the screens only show that the station is silent.
    if (status_ == ClientStatus::connected && !silent_ &&
        services_.timings.clock() - lastHeard_ >= services_.timings.silentAfter.count()) {
        silent_ = true;
        qDebug().noquote() << "[client] a estação não responde há" << services_.timings.silentAfter.count() << "ms";
        notify();
    }
    socket_->sendTextMessage(NetMsg::encode(QStringLiteral("ping")));
    // Pongs carry no number that is read here: they are matched to pings by order, the oldest
    // first.
    pings_.push_back(sent_);
}

// Does nothing when all that was sent is already confirmed.
void StationClient::confirm() {
    if (status_ != ClientStatus::connected || confirmed_ >= sent_) return;
    confirmWanted_ = true;
    // One ping in flight at a time: its answer asks again for what was sent meanwhile.
    if (pings_.empty()) ping();
}

// Say 5 and 6 were sent and a ping recorded 6, then 7 was sent and confirm called again. The first
// pong confirms up to 6 and, as 7 is still open, sends another ping; the second confirms 7 and
// clears the wish. A pong with no ping in flight is ignored, and one that confirms nothing new
// emits nothing.
void StationClient::ponged() {
    if (pings_.empty()) return;
    const quint64 handled = pings_.front();
    pings_.pop_front();
    if (confirmWanted_ && handled < sent_ && pings_.empty()) ping();
    if (handled <= confirmed_) return;
    confirmed_ = handled;
    if (confirmed_ >= sent_) confirmWanted_ = false;
    if (!disposed_) emit confirmed();
}

// Numbers go on rising across connections. If 9 was the last one sent, both marks become 9, so
// received() is false for 1 to 9 and the next message, 10, waits for its own confirmation.
void StationClient::forgetReceipts() {
    pings_.clear();
    connectionStart_ = sent_;
    confirmed_ = sent_;
    confirmWanted_ = false;
}

// The status changes and is announced at once, while the old socket may still be closing; only the
// returned future waits for that. The last error is left as it was.
QFuture<void> StationClient::endConnection() {
    ping_.stop();
    QWebSocket* old = std::exchange(socket_, nullptr);
    if (old) QObject::disconnect(old, nullptr, this, nullptr);
    pendingFrame_.reset();
    forgetReceipts();
    if (status_ != ClientStatus::disconnected) {
        status_ = ClientStatus::disconnected;
        states_ = {};
        notify();
    }
    return retire(old, services_.timings.closeWait);
}

QFuture<void> StationClient::disconnect() {
    // Voids a connect that is still waiting for an older socket to close, which would otherwise
    // open a new one after this call.
    ++generation_;
    finishAttempt();
    return endConnection();
}

void StationClient::dispose() {
    if (disposed_) return;
    // Set before disconnecting, so the change of status on the way out is not announced. The hooks
    // are emptied to release whatever they captured.
    disposed_ = true;
    disconnect();
    QObject::disconnect(this, &StationClient::changed, nullptr, nullptr);
    onMessage_ = {};
    onFrame_ = {};
}

}  // namespace brivon
