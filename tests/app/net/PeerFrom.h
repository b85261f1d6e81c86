/*
 * Plays a WebSocket client over a plain TCP socket, so that a test can pick the loopback address
 * the station sees. The upgrade request goes out first and the event loop runs until the reply is
 * in; after that, JSON messages leave as masked frames, and arriving bytes are buffered, cut into
 * frames and decoded. Opening must succeed before anything is sent, since the socket does not
 * exist until then. The socket's handlers hold a pointer to the peer, so a peer must stay where it
 * is in memory once opened.
 */
#pragma once

#include "TestSupport.h"

#include "model/Json.h"
#include "net/NetMsg.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace brivon::testing {

// A TCP socket to the station on loopback from `from` (any 127.0.0.x), connected; null when the
// connection failed.
inline std::unique_ptr<QTcpSocket> connectFrom(const QString& from, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    // Binding comes before connecting because it fixes the source address; the system picks the
    // port.
    if (!socket->bind(QHostAddress(from))) return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(3000)) return nullptr;
    return socket;
}

// A WebSocket peer from a loopback address of its choice, written by hand since QWebSocket cannot
// choose its source address: the upgrade, masked text frames out, text and close frames in.
class PeerFrom {
public:
    explicit PeerFrom(QString from) : from_(std::move(from)) {}

    bool open(quint16 port) {
        socket = connectFrom(from_, port);
        if (!socket) return false;
        QObject::connect(socket.get(), &QTcpSocket::readyRead, [this] { read(); });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, [this] { closed = true; });
        socket->write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // A closed connection ends the wait too, so upgraded is tested again to tell a refusal
        // from success.
        return runUntil([this] { return upgraded || closed; }) && upgraded;
    }
    void send(const Json& message) {
        const QByteArray payload = encodeJson(message);
        QByteArray frame(1, char(0x81));
        // Lengths below 126 fit beside the mask bit; longer ones put 126 there and follow with two
        // bytes, high one first: 300 becomes 0x01 0x2c.
        if (payload.size() < 126) {
            frame += char(0x80 | payload.size());
        } else {
            frame += char(0x80 | 126);
            frame += char(payload.size() >> 8);
            frame += char(payload.size() & 0xff);
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        // WebSocket requires a client's payload to be masked, with the four bytes repeating.
        for (qsizetype i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ mask[i % 4]);
        socket->write(frame);
    }
    void hello(const QString& code) {
        send(Json{{"t", "hello"}, {"role", "master"}, {"name", "Mesa"}, {"code", code.toStdString()}, {"ver", 1}});
    }
    // The first message's type, or its error code: "welcome", "BAD_CODE"…
    QString answer() {
        // A message that came before the close still counts; a close without one gives a null
        // string.
        if (!runUntil([this] { return !received.empty() || closed; }) || received.empty()) return QString();
        const Json& first = received.front();
        return NetMsg::typeOf(first) == "error" ? NetMsg::text(first, "code").value_or(QString()) : NetMsg::typeOf(first);
    }
    // Opens, says hello with the code and gives the answer.
    QString pair(quint16 port, const QString& code) {
        if (!open(port)) return QStringLiteral("not opened");
        hello(code);
        return answer();
    }

    std::unique_ptr<QTcpSocket> socket;
    bool upgraded = false;
    std::vector<Json> received;
    bool closed = false;

private:
    void read() {
        buffer_ += socket->readAll();
        if (!upgraded) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) return;
            upgraded = buffer_.startsWith("HTTP/1.1 101");
            // Bytes after the blank line stay, as they may already be the first frame.
            buffer_.remove(0, end + 4);
        }
        while (buffer_.size() >= 2) {
            const int opcode = buffer_[0] & 0x0f;
            qsizetype length = buffer_[1] & 0x7f;
            qsizetype start = 2;
            if (length == 126) {
                if (buffer_.size() < 4) return;
                length = (quint8(buffer_[2]) << 8) | quint8(buffer_[3]);
                start = 4;
            }
            // An incomplete frame stays in the buffer untouched, and the next read parses it again
            // from its header.
            if (buffer_.size() < start + length) return;
            const QByteArray payload = buffer_.mid(start, length);
            buffer_.remove(0, start + length);
            if (opcode == 1) received.push_back(decodeJson(payload));
            if (opcode == 8) {
                closed = true;
                socket->disconnectFromHost();
            }
        }
    }

    QString from_;
    QByteArray buffer_;
};

}  // namespace brivon::testing
