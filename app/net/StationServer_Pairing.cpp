// The WebSocket side of the station server: pairing, paired peers' messages, their end.
#include "AddressText.h"
#include "HeldBack.h"
#include "MessageCaps.h"
#include "NetGuard.h"
#include "NetMsg.h"
#include "ShownName.h"
#include "StationProtocol.h"
#include "StationServer.h"

#include <QDebug>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// Cap for frames and messages before pairing, so a stranger cannot make the station buffer much;
// pair raises it.
constexpr qint64 unpairedMessageBytes = 64 * 1024;

// Why a hello is refused before its code is looked at; none when it may go on.
std::optional<QString> helloProblem(const std::optional<Json>& hello) {
    if (!hello || NetMsg::typeOf(*hello) != QLatin1String("hello")) return station::errors::badHello;
    // Both fields may be missing, as pair has fallbacks for them, but a value of another type is
    // refused.
    for (const char* key : {"role", "name"})
        if (hello->contains(key) && !(*hello)[key].is_string()) return station::errors::badHello;
    if (hello->contains("assetsPort")) {
        const auto port = NetMsg::number(*hello, "assetsPort");
        // Fractions are cut before the test: 65535.9 passes as 65535, while 65536 is refused. pair
        // relies on this range when it converts the number to int.
        if (!port || std::trunc(*port) < 0 || std::trunc(*port) > 65535) return station::errors::badHello;
    }
    // Checked last, so a malformed hello is reported as bad even if its version is wrong too.
    const auto version = NetMsg::number(*hello, "ver");
    if (!version || *version != station::protocolVersion) return station::errors::badVersion;
    return std::nullopt;
}

}  // namespace

// Lives in pairings_ from the upgrade until the socket is paired, refused or ended. Being listed
// there is what marks a socket as not yet paired, and taking the entry out also ends its deadline
// through the destructor.
struct StationServer::Pairing {
    QString address;
    // The hello deadline; a child of the socket, so it may go with it.
    QPointer<QTimer> deadline;
    // Set by the first message. The entry may stay listed after that, while the code check waits
    // its turn.
    bool answered = false;

    // deleteLater rather than delete, because the timer's own timeout handler removes the pairing
    // and so gets here while the timer is still emitting.
    ~Pairing() {
        if (deadline) {
            deadline->stop();
            deadline->deleteLater();
        }
    }
};

void StationServer::upgraded() {
    while (QWebSocket* socket = upgrader_->nextPendingConnection()) {
        const QString address = addressText(socket->peerAddress());
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // A stop may have come while the handshake was under way, hence the test of http_.
        // readHead had delisted the connection, so it is admitted afresh and may be refused now.
        if (!http_ || !admitUnpaired(socket, address)) {
            socket->abort();
            continue;
        }
        MessageCaps::apply(*socket, unpairedMessageBytes, unpairedMessageBytes);
        auto pairing = std::make_shared<Pairing>();
        pairing->address = address;
        pairings_.insert(socket, pairing);

        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
            guarded("[station]", [&] { receivedText(socket, text); });
        });
        // Passed on as no message at all: before pairing this is refused as a bad hello, after
        // pairing received ignores it.
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray&) { guarded("[station]", [&] { received(socket, std::nullopt); }); });
        connect(socket, &QWebSocket::disconnected, this,
                [this, socket] { guarded("[station]", [&] { socketEnded(socket); }); });
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this, socket](QAbstractSocket::SocketError) {
                    guarded("[station]", [&] {
                        // The subscription ends at the first error.
                        disconnect(socket, nullptr, this, nullptr);
                        // Called directly because the line above also removed the disconnected
                        // hook that would have done it.
                        socketEnded(socket);
                    });
                });
        connect(socket, &QObject::destroyed, this, [this, socket] { forgetUnpaired(socket); });

        pairing->deadline = new QTimer(socket);
        pairing->deadline->setSingleShot(true);
        // A socket that said nothing in time is closed without an error message. It is delisted
        // first, so a late hello is ignored.
        connect(pairing->deadline, &QTimer::timeout, this, [this, socket] {
            guarded("[station]", [&] {
                pairings_.remove(socket);
                forgetUnpaired(socket);
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            });
        });
        pairing->deadline->start(services_.timings.helloDeadline);
    }
}

// Before pairing a text is decoded here at once; a paired peer's text goes through the inbox. A
// socket that is neither, such as one refused or kicked and still closing, is ignored.
void StationServer::receivedText(QWebSocket* socket, const QString& text) {
    if (pairings_.contains(socket)) return firstMessage(socket, NetMsg::decode(text));
    if (const PeerPtr peer = peerOf(socket)) inbox_->receive(peer, text);
}

void StationServer::received(QWebSocket* socket, std::optional<Json> message) {
    if (pairings_.contains(socket)) firstMessage(socket, std::move(message));
}

void StationServer::fromPeer(const PeerPtr& peer, const std::optional<Json>& message) {
    if (!message) return;
    // Answered here, so pings do not reach onPeerMessage_.
    if (NetMsg::typeOf(*message) == QLatin1String("ping")) return send(peer, QStringLiteral("pong"));
    if (onPeerMessage_) onPeerMessage_(peer, *message);
}

// Callers make sure that the socket is in pairings_, as the lookup result is used without a test.
// Further messages are dropped while the first one waits for its check.
void StationServer::firstMessage(QWebSocket* socket, std::optional<Json> hello) {
    const std::shared_ptr<Pairing> pairing = pairings_.value(socket);
    if (pairing->answered) return;
    pairing->answered = true;
    // The peer has spoken, and the guard's wait below may outlast the hello deadline.
    if (pairing->deadline) pairing->deadline->stop();
    if (const std::optional<QString> problem = helloProblem(hello)) return refuse(socket, *problem);
    // A hello that would wait past a desk's patience is answered at once, unchecked.
    if (const std::optional<qint64> held = guard_.holdBackFor(pairing->address)) return holdBack(socket, pairing->address, *held);
    const qint64 wait = guard_.checkWaitFor(pairing->address);
    if (wait <= 0) return checkCode(socket, *hello);
    // The socket is the timer's context, so its destruction cancels the check. The pairing may
    // also have gone meanwhile through a stop or an eviction, hence the second lookup.
    QTimer::singleShot(int(wait), socket, [this, socket, hello = *hello] {
        guarded("[station]", [&] {
            if (pairings_.contains(socket)) checkCode(socket, hello);
        });
    });
}

// Every limit is asked again here, right before the code is compared: hellos that waited side by
// side on parallel sockets were all let through before the first of them was counted.
void StationServer::checkCode(QWebSocket* socket, const Json& hello) {
    // Copied, because both refusing and pairing remove the Pairing that holds it.
    const QString address = pairings_.value(socket)->address;
    if (!guard_.mayCheck(address)) return holdBack(socket, address, guard_.holdBackFor(address).value_or(0));
    // A hello without a code yields no value, which differs from any code_, even an empty one.
    if (NetMsg::text(hello, "code") != code_) {
        wrongCode(address);
        return refuse(socket, station::errors::badCode);
    }
    guard_.recordSuccess(address);
    pair(socket, hello);
}

void StationServer::wrongCode(const QString& address) {
    // Read before the failure is recorded, so the warning is written only for the code that
    // crosses the limit and not for those after it.
    const bool wasSpent = guard_.isBudgetSpent();
    if (guard_.recordFailure(address))
        qWarning().noquote() << "[station] códigos errados demais de vários endereços: novos pareamentos pausados";
    if (!wasSpent && guard_.isBudgetSpent())
        qWarning().noquote() << "[station] limite diário de códigos errados atingido: novos endereços recusados";
    watchGuard();
    notify();
}

void StationServer::refuse(QWebSocket* socket, const QString& error, Json fields) {
    // Delisting before the close frees the address's place at once and makes later messages from
    // this socket fall through.
    pairings_.remove(socket);
    forgetUnpaired(socket);
    // Set before logWhenDue, which may write the line immediately and reads this text.
    lastRefusal_ = addressText(socket->peerAddress()) + QStringLiteral(", ") + error;
    logWhenDue(refusalLog_.add(services_.timings.clock()), refusalLog_, refusalLogEnd_, &StationServer::logRefusals);
    Json message{{"code", error.toStdString()}};
    message.update(fields);
    socket->sendTextMessage(NetMsg::encode(QStringLiteral("error"), message));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
}

void StationServer::holdBack(QWebSocket* socket, const QString& address, qint64 held) {
    // Older desks read only the code; whole seconds, rounded up, so no desk comes back too early.
    const qint64 seconds = std::max<qint64>(1, (held + 999) / 1000);
    const station::HoldScope scope =
        guard_.holdsBackEveryNewAddress(address) ? station::HoldScope::station : station::HoldScope::address;
    refuse(socket, station::errors::badCode,
           Json{{station::heldBackField, seconds}, {station::heldBackScopeField, station::holdScopeName(scope).toStdString()}});
}

void StationServer::logRefusals(int count) {
    qDebug().noquote() << QStringLiteral("[station] pareamentos recusados: %1 (o último: %2)").arg(count).arg(lastRefusal_);
}

void StationServer::pair(QWebSocket* socket, const Json& hello) {
    // Taking the entry ends the unpaired phase: the Pairing is destroyed along with its deadline,
    // and later texts go to the inbox.
    const QString address = pairings_.take(socket)->address;
    forgetUnpaired(socket);
    MessageCaps::apply(*socket, station::textMessageBytes, station::binaryMessageBytes);

    auto peer = std::make_shared<Peer>();
    peer->id = nextPeerId_++;
    peer->role = parsePeerRole(NetMsg::text(hello, "role").value_or(QString()));
    const QString name = shownName(NetMsg::text(hello, "name").value_or(QString()));
    // A name that is blank after clean-up is replaced by the address, so the peer can still be
    // told apart in logs and lists.
    peer->name = name.trimmed().isEmpty() ? address : name;
    peer->address = address;
    // The conversion stays in range because helloProblem checked it. A port of 0, or 0.7 cut to 0,
    // leaves the peer's default.
    if (const auto port = NetMsg::number(hello, "assetsPort"); port && int(*port) > 0) peer->assetsPort = int(*port);
    peer->socket = socket;
    // Listed before anything is sent or any hook runs, so a hook that broadcasts or asks for
    // peers() already finds the newcomer.
    peers_.push_back(peer);
    // The end of the socket is logged with the peer's name even after a kick dropped it.
    connect(socket, &QWebSocket::disconnected, this, [socket, peer] {
        qDebug().noquote() << "[station] saiu:" << peer->name
                           << QStringLiteral("(%1 %2)").arg(int(socket->closeCode())).arg(socket->closeReason());
    });
    qDebug().noquote() << "[station] entrou:" << peer->name
                       << QStringLiteral("(%1, %2)").arg(peerRoleName(peer->role), address);

    // The newcomer gets the welcome first and then the states; the hook runs after that, so
    // whatever it sends comes later.
    send(peer, QStringLiteral("welcome"), Json{{"name", name_.toStdString()}, {"ver", station::protocolVersion}});
    // Fresh texts overwrite the cached ones, while outputs missing from the snapshot keep their
    // cached state.
    if (stateSnapshot_)
        for (const auto& [outputId, text] : stateSnapshot_()) stateCache_.set(outputId, text);
    for (const auto& [outputId, text] : stateCache_)
        send(peer, QStringLiteral("state"), NetMsg::stateFields(outputId, text));
    if (onPeerJoined_) onPeerJoined_(peer);
    notify();
}

PeerPtr StationServer::peerOf(const QWebSocket* socket) const {
    for (const PeerPtr& peer : peers_)
        if (peer->socket == socket) return peer;
    return nullptr;
}

// Runs for a normal end and for an error. After a kick or a stop the peer is no longer listed, so
// nothing is dropped a second time.
void StationServer::socketEnded(QWebSocket* socket) {
    pairings_.remove(socket);
    forgetUnpaired(socket);
    if (const PeerPtr peer = peerOf(socket)) drop(peer);
}

}  // namespace brivon
