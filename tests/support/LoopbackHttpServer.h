/*
 * Parses requests as their bytes arrive and writes scripted replies, all from Qt signals. Each
 * connection gathers bytes in its own buffer until a whole request is there; the request then goes
 * into `calls`, through `answer` and out as a reply. This runs in the event loop of the thread
 * that made the server, so that thread must keep processing events while a client waits. `calls`
 * and `answer` have no lock and belong to that thread.
 */
#pragma once

// A real HTTP/1.1 server on 127.0.0.1 for tests: it records every request and answers each with
// what `answer` gives, closing the connection after each answer.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brivon::testing {

struct HttpCall {
    QByteArray method;
    // Path and query as sent.
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Percent-decoded and without the query: "/a%20b?x=1" gives "/a b".
    QString path() const { return QUrl::fromEncoded(target).path(); }
    // The first header of that name, in any letter case. Empty both when it is absent and when its
    // value is empty; hasHeader tells these apart.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    // A field of a form-encoded body.
    QString formValue(const QString& name) const {
        // QUrlQuery leaves '+' as it is, so it becomes a space before decoding; a real plus comes
        // as %2B and survives: "a+b%2Bc" gives "a b+c".
        QByteArray spaced = body;
        spaced.replace('+', ' ');
        return QUrlQuery(QString::fromLatin1(spaced)).queryItemValue(name, QUrl::FullyDecoded);
    }
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
    // No answer at all: the connection stays open and silent.
    bool silent = false;
    // Announces that many bytes more than the body and then stays open and silent.
    qint64 missing = 0;

    static HttpReply json(int status, const QByteArray& body) { return {.status = status, .body = body}; }
    // The header list given here replaces the default one, so a redirect has no Content-Type.
    static HttpReply redirect(int status, const QString& location) {
        return {.status = status, .body = {}, .headers = {{"Location", location.toUtf8()}}};
    }
};

class LoopbackHttpServer {
public:
    std::function<HttpReply(const HttpCall&)> answer = [](const HttpCall&) { return HttpReply{.status = 404}; };
    std::vector<HttpCall> calls;

    LoopbackHttpServer() {
        // Port 0 lets the system pick a free port; port() tells which.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Shared with the readyRead handler, since a request may arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (auto call = parse(*buffer)) {
                        buffer->clear();
                        // Recorded before `answer` runs, so `answer` can count the current call in
                        // `calls`.
                        calls.push_back(*call);
                        reply(*socket, answer(*call));
                    }
                });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // `path` is compared with the decoded path, so pass it without query or percent escapes.
    std::vector<HttpCall> callsTo(const QString& path) const {
        std::vector<HttpCall> found;
        for (const HttpCall& call : calls)
            if (call.path() == path) found.push_back(call);
        return found;
    }

private:
    // Gives nothing until the request is complete, and the caller tries again with more bytes.
    static std::optional<HttpCall> parse(const QByteArray& buffer) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() < 2) return std::nullopt;
        HttpCall call{.method = request[0], .target = request[1], .headers = {}, .body = {}};
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            call.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With `end` at 40 and a Content-Length of 5, 49
        // bytes are needed. Without that header the length is 0 and the body stays empty.
        if (buffer.size() < end + 4 + length) return std::nullopt;
        call.body = buffer.mid(end + 4, length);
        return call;
    }

    static void reply(QTcpSocket& socket, const HttpReply& reply) {
        if (reply.silent) return;
        QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Test\r\n";
        for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
        // A body of 2 bytes with `missing` 10 announces 12, so the client keeps waiting for the
        // rest.
        text += "Content-Length: " + QByteArray::number(reply.body.size() + reply.missing) +
                "\r\nConnection: close\r\n\r\n" + reply.body;
        socket.write(text);
        // Closes only once the pending bytes are written.
        if (reply.missing == 0) socket.disconnectFromHost();
    }

    QTcpServer server_;
};

}  // namespace brivon::testing
