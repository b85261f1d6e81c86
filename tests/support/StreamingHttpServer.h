#pragma once

// An HTTP/1.1 server on 127.0.0.1 with a thread of its own and blocking sockets, for answers
// that go on longer than the client wants: each answer's body is a prefix and then filler bytes
// written for as long as the client takes them. It counts, per path, the bytes the client's side
// accepted, so a test can tell how far a long answer got before the client stopped it.
#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace brivon::testing {

struct StreamedAnswer {
    int status = 200;
    // Extra header lines, each ending in "\r\n".
    QByteArray headers = "Content-Type: application/json\r\n";
    // The Content-Length sent; none sends none and ends the body by closing, or in chunks.
    std::optional<qint64> declared;
    bool chunked = false;
    QByteArray prefix;
    // Filler bytes after the prefix.
    qint64 filler = 0;
    char fill = ' ';
    // After the prefix and filler the body stops short, with the connection kept, until the client
    // closes it.
    bool stalls = false;
};

class StreamingHttpServer {
public:
    // Gives the answer to a request for a path; called on the server's thread.
    using Answer = std::function<StreamedAnswer(const QString& path)>;

    explicit StreamingHttpServer(Answer answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("streaming server: no loopback port");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~StreamingHttpServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    quint16 port() const { return port_; }

    // The body bytes the client's side took for that path, over all its requests.
    qint64 sent(const QString& path) const {
        std::lock_guard lock(mutex_);
        const auto found = sent_.find(path);
        return found == sent_.end() ? 0 : found->second;
    }
    int requests(const QString& path) const {
        std::lock_guard lock(mutex_);
        const auto found = requests_.find(path);
        return found == requests_.end() ? 0 : found->second;
    }

private:
    void serve() {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            // Only a hang waits this long for a client that neither reads nor closes.
            timeval bound{.tv_sec = 60, .tv_usec = 0};
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            answer(client);
            ::close(client);
        }
    }

    void answer(int client) {
        QByteArray request;
        char buffer[4096];
        qsizetype end = -1;
        while ((end = request.indexOf("\r\n\r\n")) < 0) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, got);
        }
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        if (line.size() < 2) return;
        const QString path = QString::fromLatin1(line[1].left(line[1].indexOf('?') < 0 ? line[1].size() : line[1].indexOf('?')));
        {
            std::lock_guard lock(mutex_);
            ++requests_[path];
        }
        const StreamedAnswer reply = answer_(path);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Test\r\n" + reply.headers;
        if (reply.declared) head += "Content-Length: " + QByteArray::number(*reply.declared) + "\r\n";
        else if (reply.chunked) head += "Transfer-Encoding: chunked\r\n";
        head += "Connection: close\r\n\r\n";
        if (!sendAll(client, head)) return;
        const auto framed = [&reply](const QByteArray& part) {
            return reply.chunked && !reply.declared ? QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n" : part;
        };
        if (!reply.prefix.isEmpty() && !sendBody(client, path, framed(reply.prefix))) return;
        const QByteArray chunk(64 * 1024, reply.fill);
        for (qint64 left = reply.filler; left > 0;) {
            const QByteArray part = chunk.left(static_cast<qsizetype>(std::min<qint64>(left, chunk.size())));
            if (!sendBody(client, path, framed(part))) return;
            left -= part.size();
        }
        if (reply.stalls) {
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
            return;
        }
        if (reply.chunked && !reply.declared && !sendBody(client, path, "0\r\n\r\n")) return;
        ::shutdown(client, SHUT_WR);
        // The client reads to the end, then closes.
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
    }

    bool sendBody(int client, const QString& path, const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::send(client, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
            if (wrote <= 0) return false;
            done += wrote;
            std::lock_guard lock(mutex_);
            sent_[path] += wrote;
        }
        return true;
    }

    static bool sendAll(int client, const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::send(client, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
            if (wrote <= 0) return false;
            done += wrote;
        }
        return true;
    }

    Answer answer_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<QString, qint64> sent_;
    std::map<QString, int> requests_;
};

}  // namespace brivon::testing
