#include "platform/HttpExchange.h"
#include "platform/HttpFailure.h"

#include "LoopbackHttpServer.h"
#include "LoopbackProxy.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Keeps each connection open for the next request and counts the connections made; "/hop"
// redirects to "/x" on the same origin.
class KeepAliveServer {
public:
    KeepAliveServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& pending = pending_[socket];
                    pending += socket->readAll();
                    for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
                        const QByteArray target = pending.split(' ').value(1);
                        pending.remove(0, end + 4);
                        ++requests;
                        socket->write(target == "/hop" ? QByteArray("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n")
                                                       : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
                    }
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    int connections = 0;
    int requests = 0;

private:
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

}  // namespace

// The environment's proxies are used as they are named: the proxy gets the server's name, never
// an address looked up here (the name has none), and no_proxy goes straight to the server. This
// computer is always reached directly, whatever the environment says, and each redirect's hop is
// routed by its own host.
TEST(HttpRoutes, TheEnvironmentsProxyGetsTheNameAndNoProxyGoesStraight) {
    LoopbackProxy proxy;
    LoopbackHttpServer server;
    server.answer = [](const HttpCall& call) {
        if (call.path() == "/away") return HttpReply::redirect(302, "http://brivon-test.invalid/x");
        return HttpReply::json(200, "{}");
    };
    const QString local = QStringLiteral("localhost:%1").arg(server.port());
    const struct {
        const char* what;
        std::map<QByteArray, QByteArray> environment;
        QString url;
        QByteArray asked;
        size_t served = 0;
    } cases[] = {
        {"https through https_proxy", {{"https_proxy", proxy.url()}}, "https://brivon-test.invalid/x",
         "CONNECT brivon-test.invalid:443 HTTP/1.1"},
        {"http through http_proxy", {{"http_proxy", proxy.url()}}, "http://brivon-test.invalid/x",
         "GET http://brivon-test.invalid/x HTTP/1.1"},
        {"a host no_proxy names", {{"http_proxy", proxy.url()}, {"no_proxy", "127.0.0.1"}}, server.base() + "/x", "", 1},
        {"this computer's address", {{"http_proxy", proxy.url()}}, server.base() + "/x", "", 1},
        {"this computer's name", {{"http_proxy", proxy.url()}, {"all_proxy", proxy.url()}}, "http://" + local + "/x", "", 1},
        {"this computer over IPv6", {{"http_proxy", proxy.url()}, {"all_proxy", proxy.url()}}, "http://[::1]:9/x", ""},
        {"a redirect from this computer elsewhere", {{"http_proxy", proxy.url()}}, server.base() + "/away",
         "GET http://brivon-test.invalid/x HTTP/1.1", 1},
    };
    QObject owner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        proxy.asked.clear();
        server.calls.clear();
        const ProxyEnvironment environment(c.environment);
        HttpRequest request;
        request.url = QUrl(c.url);
        try {
            await(sendHttp(owner, request));
        } catch (const HttpFailure&) {
        }
        if (c.asked.isEmpty()) EXPECT_TRUE(proxy.asked.isEmpty()) << proxy.asked.join('\n').toStdString();
        else EXPECT_EQ(proxy.asked, QList<QByteArray>{c.asked});
        EXPECT_EQ(server.calls.size(), c.served);
    }
}

// Exchanges one after the other with one origin, a redirect to it among them, go over one
// connection.
TEST(HttpRoutes, SequentialExchangesWithOneOriginShareOneConnection) {
    const ProxyEnvironment noProxy({});
    KeepAliveServer server;
    QObject owner;
    for (const char* path : {"/x", "/hop", "/x", "/x", "/x"}) {
        SCOPED_TRACE(path);
        HttpRequest request;
        request.url = QUrl(server.base() + path);
        const HttpAnswer answer = await(sendHttp(owner, request));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "ok");
    }
    EXPECT_EQ(server.requests, 6);
    EXPECT_EQ(server.connections, 1);
}
