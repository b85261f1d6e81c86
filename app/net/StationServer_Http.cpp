// The HTTP side of the station server: request heads, "/", "/asset" and the upgrade to "/ws".
#include "AddressText.h"
#include "AssetResponse.h"
#include "HttpRequestHead.h"
#include "NetGuard.h"
#include "StationProtocol.h"
#include "StationServer.h"
#include "media/MediaStore.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace brivon {

namespace {

// Limit for a request head in bytes; readHead cuts a connection that passes it without completing
// its head.
constexpr qsizetype longestHead = 16 * 1024;

// Writes a whole response and ends the connection. disconnectFromHost lets the buffered bytes go
// out first, which abort would throw away.
void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& contentType = {},
            const QByteArray& body = {}) {
    QByteArray head = "HTTP/1.1 " + status + "\r\n";
    if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

void notFound(QTcpSocket* socket) {
    answer(socket, "404 Not Found");
}

}  // namespace

void StationServer::accept() {
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (http_ && http_->hasPendingConnections()) {
        QTcpSocket* socket = http_->nextPendingConnection();
        // Owned by the station from here on, whatever happens to the listening server.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const QString address = addressText(socket->peerAddress());
        if (!admitUnpaired(socket, address)) {
            socket->abort();
            // Needed for a socket that had already disconnected: abort then emits no signal, and
            // the deleteLater hook above would not run.
            socket->deleteLater();
            continue;
        }
        requests_.insert(socket);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { guarded("[station]", [&] { readHead(socket); }); });
        // By the time destroyed is emitted the QTcpSocket part is gone, so the pointer serves only
        // as a key here.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            forgetUnpaired(socket);
            requests_.remove(socket);
        });
        // The whole head must come in time.
        QTimer::singleShot(services_.timings.requestHeadDeadline, socket, [this, socket] {
            // Still being listed means the head is incomplete, as readHead delists the socket once
            // it has one. A long download is therefore not cut by this deadline.
            if (unpaired_.contains(socket)) {
                forgetUnpaired(socket);
                socket->abort();
            }
        });
    }
}

// Trust lifts the share per address but not the overall ceiling. With a share of 4, a fifth
// unpaired socket from an untrusted address is refused. The share is tested first, so an address
// over it cannot push anyone else out.
bool StationServer::admitUnpaired(QObject* socket, const QString& address) {
    const bool trusted = isTrusted(address);
    if (!trusted) {
        int fromAddress = 0;
        for (const Unpaired& other : std::as_const(unpaired_))
            if (other.address == address) ++fromAddress;
        if (fromAddress >= services_.maxUnpairedPerAddress) return false;
    }
    if (unpaired_.size() >= services_.maxUnpaired && !makeRoomFor(address, trusted)) return false;
    // The counter only grows, so the lowest order marks the oldest socket.
    unpaired_.insert(socket, Unpaired{.address = address, .order = nextUnpairedOrder_++});
    return true;
}

// A few addresses holding every unpaired socket must not keep the others out: the newcomer takes
// the place of the oldest socket of the address that holds the most, one that never paired first.
bool StationServer::makeRoomFor(const QString& address, bool trusted) {
    struct Holder {
        int count = 0;
        QObject* oldest = nullptr;
        quint64 oldestOrder = 0;
    };
    // One pass tallies, for each address, how many unpaired sockets it holds and which is the
    // oldest.
    QHash<QString, Holder> holders;
    for (const auto& [socket, entry] : unpaired_.asKeyValueRange()) {
        Holder& holder = holders[entry.address];
        ++holder.count;
        if (!holder.oldest || entry.order < holder.oldestOrder) {
            holder.oldest = socket;
            holder.oldestOrder = entry.order;
        }
    }
    // An untrusted newcomer whose address already holds 3 can displace only an address holding 4
    // or more; without this, equals would keep evicting each other.
    const int own = holders.value(address).count;
    const Holder* chosen = nullptr;
    bool chosenTrusted = true;
    // Untrusted holders are preferred over trusted ones, then larger counts, then the older oldest
    // socket: an untrusted address with 3 is chosen before a trusted one with 9. The newcomer's
    // own address is skipped, so if it holds everything nothing is chosen. chosen points into
    // holders, which must not change afterwards.
    for (const auto& [holderAddress, holder] : holders.asKeyValueRange()) {
        if (holderAddress == address) continue;
        const bool holderTrusted = isTrusted(holderAddress);
        const bool better = !chosen || (chosenTrusted && !holderTrusted) ||
                            (chosenTrusted == holderTrusted &&
                             (holder.count > chosen->count ||
                              (holder.count == chosen->count && holder.oldestOrder < chosen->oldestOrder)));
        if (better) {
            chosen = &holder;
            chosenTrusted = holderTrusted;
        }
    }
    // Sockets of paired addresses give way only to other paired addresses; an address that holds
    // as many as any other waits for its own to end.
    if (!chosen || (chosenTrusted && !trusted) || (!trusted && own >= chosen->count)) return false;
    closeUnpaired(chosen->oldest);
    return true;
}

// The socket leaves unpaired_ and pairings_ before abort, so the signals abort raises find nothing
// left to undo. Two casts are needed because a QWebSocket is not a QTcpSocket.
void StationServer::closeUnpaired(QObject* socket) {
    logWhenDue(evictionLog_.add(services_.timings.clock()), evictionLog_, evictionLogEnd_, &StationServer::logEvictions);
    forgetUnpaired(socket);
    if (auto* webSocket = qobject_cast<QWebSocket*>(socket)) {
        pairings_.remove(webSocket);
        webSocket->abort();
    } else if (auto* request = qobject_cast<QTcpSocket*>(socket)) {
        request->abort();
    }
    socket->deleteLater();
}

void StationServer::logEvictions(int count) {
    qDebug().noquote() << "[station] conexões sem pareamento fechadas para dar lugar:" << count;
}

void StationServer::forgetUnpaired(QObject* socket) {
    unpaired_.remove(socket);
}

// An address that paired with the current code counts here even after its peer left. That eases
// admission only: mayDownload does not ask the guard, so it gives no right to files.
bool StationServer::isTrusted(const QString& address) const {
    return guard_.pairedWithCurrentCode(address) || mayDownload(address);
}

void StationServer::readHead(QTcpSocket* socket) {
    if (!unpaired_.contains(socket)) return;
    // Peeking leaves the bytes in the socket, since the upgrader has to read the same head itself.
    // The extra byte shows an overrun: 16,384 bytes without an end still wait for more, 16,385 are
    // cut.
    const QByteArray seen = socket->peek(longestHead + 1);
    const std::optional<qsizetype> length = HttpRequestHead::headLength(seen);
    if (!length) {
        if (seen.size() > longestHead) {
            forgetUnpaired(socket);
            socket->abort();
        }
        return;
    }
    // The head is handled once; bytes arriving later must not start a second reading.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const std::optional<HttpRequestHead> head = HttpRequestHead::parse(QByteArrayView(seen).first(*length));
    if (head && head->path == station::socketPath && head->wantsWebSocket) {
        // The upgraded socket counts again as unpaired once it is a WebSocket.
        forgetUnpaired(socket);
        // The upgrader takes ownership of the socket, so the station's clean-up hooks and its
        // entry in requests_ have to go before the hand-over. A deleteLater left connected would
        // interfere with the new owner's deletion.
        disconnect(socket, &QObject::destroyed, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        requests_.remove(socket);
        upgrader_->handleConnection(socket);
        return;
    }
    // The request stops counting as unpaired but stays in requests_, so stop can still cut it
    // while the answer is going out.
    forgetUnpaired(socket);
    socket->read(*length);
    if (!head) {
        answer(socket, "400 Bad Request");
    } else if (head->path == station::assetPath) {
        answerAsset(socket, head->method, head->assetPath);
    } else if (head->path == QLatin1String("/")) {
        answer(socket, "200 OK", "text/plain; charset=utf-8", ("Brivon station \"" + name_ + "\"").toUtf8());
    } else {
        notFound(socket);
    }
}

bool StationServer::mayDownload(const QString& address) const {
    for (const PeerPtr& peer : peers_)
        if (peer->address == address) return true;
    // The hook is asked on each call, so a changed list takes effect without a restart.
    return assetClients_ && assetClients_().contains(address);
}

// Permission is checked per request, not when the connection was accepted. Wrong method, no
// permission, no store and no such file all get the same 404, so the requester cannot tell which
// it was.
void StationServer::answerAsset(QTcpSocket* socket, const QByteArray& method, const QString& path) {
    const bool head = method == "HEAD";
    if ((method != "GET" && !head) || !mayDownload(addressText(socket->peerAddress())) || !mediaRoot_ || path.isEmpty())
        return notFound(socket);
    const std::optional<QString> file = mediaRoot_->resolve(path);
    std::unique_ptr<QFile> opened = file ? AssetResponse::openRegularFile(*file) : nullptr;
    if (!opened) return notFound(socket);
    new AssetResponse(socket, std::move(opened), head);
}

}  // namespace brivon
