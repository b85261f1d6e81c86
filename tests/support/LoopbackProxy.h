#pragma once

// An HTTP proxy on 127.0.0.1 for tests that only listens: it records the first line of what each
// connection asks ("CONNECT host:443 HTTP/1.1", "GET http://host/x HTTP/1.1") and answers 502.
// ProxyEnvironment points the process's proxy variables at it for a scope.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>

#include <map>
#include <optional>
#include <utility>

namespace brivon::testing {

class LoopbackProxy {
public:
    LoopbackProxy() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->canReadLine()) return;
                    asked.append(socket->readLine().trimmed());
                    socket->readAll();
                    socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                    socket->disconnect(socket);
                });
            }
        });
    }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }

    QList<QByteArray> asked;

private:
    QTcpServer server_;
};

// Sets the proxy variables given and clears the others; puts them all back when it goes.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::map<QByteArray, QByteArray>& values) {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            const auto found = values.find(name);
            if (found == values.end()) qunsetenv(name);
            else qputenv(name, found->second);
        }
    }
    ~ProxyEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) qputenv(name.constData(), *value);
            else qunsetenv(name.constData());
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace brivon::testing
