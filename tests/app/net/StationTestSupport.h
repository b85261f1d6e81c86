#pragma once

#include "PeerFrom.h"
#include "TestSupport.h"

#include "analytics/Analytics.h"
#include "model/Json.h"
#include "model/OutputState.h"
#include "net/NetMsg.h"
#include "net/StationServer.h"
#include "net/StationTimings.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>
#include <vector>

namespace brivon::testing {

// Deadlines short enough for tests, and long enough for a loopback handshake on a loaded machine.
inline StationTimings fastTimings() {
    StationTimings timings;
    timings.helloDeadline = std::chrono::milliseconds(2000);
    // Every WebSocket handshake and HTTP request head must be read within it, also on a busy
    // machine where the test's peer and the station share one event loop: a test of the deadline
    // itself shortens it.
    timings.requestHeadDeadline = hangBound;
    timings.closeWait = std::chrono::milliseconds(300);
    timings.connectTimeout = std::chrono::milliseconds(3000);
    timings.pingInterval = std::chrono::milliseconds(50);
    timings.welcomeWait = std::chrono::milliseconds(1500);
    timings.welcomePoll = std::chrono::milliseconds(10);
    timings.retryDelay = std::chrono::milliseconds(100);
    timings.failureDelayFirst = std::chrono::milliseconds(1);
    timings.failureDelayLongest = std::chrono::milliseconds(4);
    return timings;
}

// Fast timings on a clock the test moves itself, with request and hello deadlines of a minute
// that a moved clock does not reach by accident.
inline StationTimings clockedTimings(qint64& now) {
    StationTimings timings = fastTimings();
    timings.requestHeadDeadline = std::chrono::minutes(1);
    timings.helloDeadline = std::chrono::minutes(1);
    timings.clock = [&now] { return now; };
    return timings;
}

// An output state's JSON text: the default scene in that mode.
inline QString stateText(OutputMode mode = OutputMode::normal, bool playing = false) {
    OutputState state = *OutputState::empty(mode);
    state.playing = playing;
    return QString::fromUtf8(encodeJson(OutputState::make(state)->toJson()));
}

// Records every event name with its properties.
class RecordingAnalytics : public Analytics {
public:
    std::vector<std::pair<QString, QVariantMap>> events;
    void track(const QString& name, const QVariantMap& properties) override { events.emplace_back(name, properties); }
};

// A station on loopback only, without DNS-SD unless one is given.
inline std::shared_ptr<StationServer> loopbackServer(StationTimings timings = fastTimings(),
                                                     std::shared_ptr<DnsSd> dnsSd = nullptr,
                                                     std::shared_ptr<Analytics> analytics = nullptr) {
    return std::make_shared<StationServer>(
        StationServer::Services{.dnsSd = std::move(dnsSd),
                                .analytics = std::move(analytics),
                                .stationId = [] { return QStringLiteral("0123456789abcdef"); },
                                .timings = std::move(timings),
                                .listenAddress = QHostAddress::LocalHost});
}

// A free TCP port on loopback (free when asked, at least).
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A hand-driven peer: whatever it sends, everything it receives and how it was closed.
class RawPeer {
public:
    RawPeer() {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received.push_back(NetMsg::decode(text).value_or(Json())); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }

    bool open(quint16 port) {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        return runUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const Json& message) { socket.sendTextMessage(QString::fromUtf8(encodeJson(message))); }
    void hello(const QString& code, Json more = Json::object()) {
        Json message{{"t", "hello"}, {"role", "control"}, {"name", "Mesa"}, {"code", code.toStdString()}, {"ver", 1}};
        for (const auto& [key, value] : more.items()) message[key] = value;
        send(message);
    }
    bool waitForMessages(std::size_t count) {
        return runUntil([&] { return received.size() >= count || closed; }) && received.size() >= count;
    }
    bool waitClosed() {
        return runUntil([this] { return closed; });
    }
    QString typeAt(std::size_t index) const {
        return index < received.size() ? NetMsg::typeOf(received[index]) : QString();
    }

    QWebSocket socket;
    std::vector<Json> received;
    bool closed = false;
};

// Sends one raw HTTP request and reads the whole answer, up to the server's close; from another
// loopback address when given.
inline QByteArray httpExchange(quint16 port, const QByteArray& request, const QString& from = {}) {
    QTcpSocket socket;
    if (!from.isEmpty() && !socket.bind(QHostAddress(from))) return {};
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(60000)) return {};
    socket.write(request);
    QByteArray answer;
    runUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

inline QByteArray httpGet(quint16 port, const QByteArray& target, const QByteArray& method = "GET",
                          const QString& from = {}) {
    return httpExchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", from);
}

}  // namespace brivon::testing
