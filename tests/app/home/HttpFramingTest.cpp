/*
 * Plays exact HTTP/1.1 answers, whole and broken, to sendHttp and MediaDownload over real loopback
 * sockets and checks what comes out: a status and body, an HttpFailure, or a download that leaves
 * no file. A test sets the CannedServer's bytes, runs one exchange to its end in the event loop,
 * then moves to the next row of its table. The server keeps one answer and one request buffer for
 * its connections, so exchanges must follow one another. The last test uses StreamingHttpServer
 * instead, since its answers run to many MiB and it needs the count of bytes sent.
 */
#include "net/MediaDownload.h"
#include "platform/HttpExchange.h"
#include "platform/HttpFailure.h"

#include "StreamingHttpServer.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/socket.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Answers every request with the same bytes, then closes, or with `reset` resets the connection
// once they are sent.
class CannedServer {
public:
    CannedServer() {
        // Port 0 lets the system choose a free port, which url() reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // A request may come in several reads; nothing is answered until the blank
                    // line that ends its head.
                    if (!request_.contains("\r\n\r\n")) return;
                    request_.clear();
                    ++requests;
                    socket->write(answer);
                    // disconnectFromHost() still sends what write() has queued before it closes,
                    // so the client gets the whole canned answer and then an orderly end.
                    if (!reset) return socket->disconnectFromHost();
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                        // bytesWritten may fire for a part of the answer; a reset at that point
                        // would drop what Qt still holds.
                        if (socket->bytesToWrite() > 0) return;
                        // Lingering for zero seconds makes the close send a reset instead of an
                        // orderly FIN, so the client can tell it from a normal end of the body.
                        const linger now{.l_onoff = 1, .l_linger = 0};
                        setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                        socket->abort();
                        socket->deleteLater();
                    });
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server_.serverPort())); }

    QByteArray answer;
    bool reset = false;
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray request_;
};

}  // namespace

// Every way an answer may be framed is read to its body; one cut short or malformed is a failure,
// never a shorter answer taken as whole.
TEST(HttpFraming, EachFramingIsReadAndABrokenOneFails) {
    // Ten KiB in one header line. The valid Content-Length after it shows that the long line alone
    // must fail the answer.
    const QByteArray line(10 * 1024, 'a');
    const struct {
        const char* what;
        QByteArray answer;
        // No value means the exchange must throw. That differs from an empty body, which the 204
        // row expects.
        std::optional<QByteArray> body;
        int status = 200;
    } cases[] = {
        {"a length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        {"ended by the close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello world", "hello world"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n",
         "hello world"},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", "ok", 201},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", "", 204},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", "ok"},
        {"a length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", std::nullopt},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", std::nullopt},
        {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", std::nullopt},
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", std::nullopt},
        // Passed over as it comes, never held.
        {"a long chunk extension",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + QByteArray(300, 'x') + "\r\nhello\r\n0\r\n\r\n", "hello"},
        {"a negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n", std::nullopt},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello", std::nullopt},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello", std::nullopt},
        {"an unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello", std::nullopt},
        {"a header line too long", "HTTP/1.1 200 OK\r\nX-Long: " + line + "\r\nContent-Length: 2\r\n\r\nok", std::nullopt},
        {"a status of four digits", "HTTP/1.1 0200 OK\r\nContent-Length: 2\r\n\r\nok", std::nullopt},
        {"a status past 599", "HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\nok", std::nullopt},
        {"a space before a header's colon", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nok", std::nullopt},
        {"no HTTP at all", "hello\r\n\r\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    CannedServer server;
    QObject owner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer = c.answer;
        HttpRequest request;
        request.url = server.url();
        if (!c.body) {
            EXPECT_THROW(await(sendHttp(owner, request)), HttpFailure);
            continue;
        }
        const HttpAnswer answer = await(sendHttp(owner, request));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, *c.body);
    }
}

// A failure the connection finds at once is told at once, not as a timeout; header values that
// would start a line of their own are refused before anything is sent.
TEST(HttpFraming, BadConnectionsAndHeadersFailAtOnce) {
    CannedServer server;
    server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    QObject owner;
    // Folds an exchange into a short text, so that a timeout, another failure and a taken answer
    // can be compared with one check.
    const auto outcome = [&](const QUrl& url, const HttpHeaders& headers = {}, const QByteArray& method = "GET") -> std::string {
        HttpRequest request;
        request.method = method;
        request.url = url;
        request.headers = headers;
        try {
            // With thirty seconds allowed, an attempt that merely hung would end as "timeout" and
            // not match the expected "failure".
            return "answer " + await(sendHttp(owner, request, {.timeout = std::chrono::seconds(30)})).body.toStdString();
        } catch (const HttpFailure& failure) {
            return failure.timedOut() ? "timeout" : "failure";
        }
    };
    // The broadcast address takes no TCP connection, so the system turns the attempt down without
    // waiting for a peer.
    EXPECT_EQ(outcome(QUrl("http://255.255.255.255:9/x")), "failure") << "no route is no timeout";
    EXPECT_EQ(outcome(server.url(), {{"Authorization", "Bearer a\r\nX-Injected: 1"}}), "failure");
    // The explicit length of 3 keeps the NUL and the b; without it the QByteArray would end after
    // the a.
    EXPECT_EQ(outcome(server.url(), {{"X-Note", QByteArray("a\0b", 3)}}), "failure");
    EXPECT_EQ(outcome(server.url(), {{"X-Note", "a\nX-Injected: 1"}}), "failure");
    // Here the line break sits in the header's name, and in the next case in the method: both are
    // written into the head just as values are.
    EXPECT_EQ(outcome(server.url(), {{"X-Injected: 1\r\nX-Note", "a"}}), "failure");
    EXPECT_EQ(outcome(server.url(), {}, "GET\r\nX-Injected:"), "failure");
    // The server counts a request once its head is complete, so zero means that none of the
    // refused ones arrived. The good request that follows shows the server was there to answer.
    EXPECT_EQ(server.requests, 0);
    EXPECT_EQ(outcome(server.url()), "answer ok");
}

// A body cut short fails, and a download of it keeps no file: a length not reached, chunks without
// the last one, and a reset where only the close would end the body.
TEST(HttpFraming, ABodyCutShortFailsAndKeepsNoFile) {
    const QByteArray part(100 * 1024, 'b');
    // The part is 102400 bytes. Against a length of 200000 it falls 97600 short; as a chunk of
    // hexadecimal 19000, which is 102400, it is complete, and only the closing chunk of size zero
    // is missing.
    const struct {
        const char* what;
        QByteArray answer;
        bool reset;
    } cases[] = {
        {"a length not reached", "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + part, false},
        {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n19000\r\n" + part + "\r\n", false},
        {"a reset without a length", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + part, true},
    };
    CannedServer server;
    QObject owner;
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer = c.answer;
        server.reset = c.reset;
        HttpRequest request;
        request.url = server.url();
        // The server answers each connection alike, so the same broken answer is read once by the
        // exchange and once by the download below.
        EXPECT_THROW(await(sendHttp(owner, request)), HttpFailure);

        const QString target = folder.filePath("media.bin");
        // Construction is enough to start the download. Its finished signal is connected before
        // runUntil lets the event loop run.
        MediaDownload download(server.url(), target, {.keepFree = 0});
        std::optional<MediaDownload::Outcome> outcome;
        QObject::connect(&download, &MediaDownload::finished, [&](const MediaDownload::Outcome& got) { outcome = got; });
        // The lines below read through the optional, so a download that does not finish must stop
        // the test here.
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->ok);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    }
}

// Chunk framing that goes on without a body byte ends the answer once it is past a line's length
// (checked after each round of reads), while a long body in chunks, read slower than it comes,
// arrives whole.
TEST(HttpFraming, AnEndlessChunkExtensionEndsTheAnswer) {
    constexpr qint64 MiB = 1024 * 1024;
    // "10;" opens a chunk of 16 bytes and then an extension, which the filler goes on with for 256
    // MiB without the line end that would let the body start. The other path sends 24 MiB of real
    // body in chunks.
    StreamingHttpServer server([](const QString& path) {
        if (path == "/endless")
            return StreamedAnswer{.headers = "Transfer-Encoding: chunked\r\n", .prefix = "10;", .filler = 256 * MiB, .fill = 'x'};
        return StreamedAnswer{.headers = {}, .chunked = true, .filler = 24 * MiB, .fill = 'v'};
    });
    const struct {
        const char* path;
        bool whole;
    } cases[] = {{"/endless", false}, {"/long", true}};
    QObject owner;
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QUrl url(server.base() + c.path);
        const QString target = folder.filePath("media.bin");
        MediaDownload download(url, target, {.keepFree = 0});
        std::optional<MediaDownload::Outcome> outcome;
        QObject::connect(&download, &MediaDownload::finished, [&](const MediaDownload::Outcome& got) { outcome = got; });
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->ok, c.whole) << outcome->error.toStdString();
        // QFileInfo gives size 0 for a file that does not exist. The endless case runs first, so
        // the other case's whole file cannot be lying at the same target yet.
        EXPECT_EQ(QFileInfo(target).size(), c.whole ? 24 * MiB : 0);
        if (c.whole) continue;
        HttpRequest request;
        request.url = url;
        try {
            // Neither limit should be what ends this: the exchange must fail on the framing, and
            // the checks below rule out a timeout and 64 MiB or more sent.
            await(sendHttp(owner, request, {.timeout = std::chrono::seconds(60), .maxBytes = 64 * MiB}));
            ADD_FAILURE() << "the answer must not be taken";
        } catch (const HttpFailure& failure) {
            EXPECT_FALSE(failure.timedOut());
        }
        EXPECT_LT(server.sent(c.path), 64 * MiB) << "the server got to send " << server.sent(c.path) / MiB << " MiB";
    }
}
