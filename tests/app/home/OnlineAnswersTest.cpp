/*
 * Tests how the app's online services take answers that are too long, badly ended, badly
 * redirected or not to be trusted, and where a failure is shown. The OnlineAnswers fixture maps
 * paths to streamed answers, and its tests compare the bytes the server got to send with a bound,
 * which shows that the client stopped reading and did not just discard the rest. The TlsRedirects
 * fixture runs an https server with a fresh certificate, whose trust is set for the process and
 * taken back afterwards. The remaining tests cover the token endpoint's address and the message a
 * picker shows when a download fails.
 */
#include "PickerTestSupport.h"

#include "auth/KelAuthException.h"
#include "auth/OidcClient.h"
#include "editor/library/LibraryEffect.h"
#include "editor/library/LibraryGrid.h"
#include "editor/library/LibraryTile.h"
#include "editor/library/PickLibraryEffect.h"
#include "editor/pickers/ContentPicker.h"
#include "home/AnnouncementsRepository.h"
#include "library/LibraryCatalog.h"
#include "library/LibraryIntegrityException.h"
#include "library/LibraryItem.h"
#include "library/RemoteCatalog.h"
#include "library/RemoteLibrary.h"
#include "media/MediaStoreNotifier.h"
#include "net/MediaDownload.h"
#include "platform/AppVersion.h"
#include "platform/HttpExchange.h"
#include "platform/HttpFailure.h"
#include "platform/HttpTrust.h"
#include "settings/ServiceAddresses.h"
#include "state/Container.h"
#include "widgets/SnackBar.h"

#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "StreamingHttpServer.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

#include <sys/socket.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Sizes and limits below are multiples of this; qint64 keeps the products from being worked out in
// int.
constexpr qint64 MiB = 1024 * 1024;

// The last of the three figures in a /proc/sys/net/ipv4 tcp_rmem or tcp_wmem file.
qint64 largestTcpBuffer(const char* name) {
    // The figures are parted by tabs and end in a newline, so simplified() turns them into single
    // spaces before the split: "4096 131072 6291456" gives 6291456.
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + name);
    // Where the figure cannot be read, 6 MiB stands in for it, so the bounds built on it still
    // have a value.
    if (!file.open(QIODevice::ReadOnly)) return 6 * MiB;
    const QList<QByteArray> figures = file.readAll().simplified().split(' ');
    return figures.size() == 3 ? figures[2].toLongLong() : 6 * MiB;
}

// What the kernel holds of a loopback connection whose reader has stopped: the receiver's buffer
// grows up to tcp_rmem's largest figure.
const qint64 kernelBuffers = largestTcpBuffer("tcp_rmem") + largestTcpBuffer("tcp_wmem");
// What a server may get to send past the point where the client stops: the kernel's buffers and
// Qt's own, twice over for a busy machine. The whole answer is far more.
const qint64 socketSlack = 2 * kernelBuffers + 16 * MiB;
// Far more than any answer may have.
constexpr qint64 flood = 256 * MiB;

QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The token endpoint is separate from the issuer, so that a test can point it at another address.
QByteArray discovery(const QString& base, const QString& tokenEndpoint) {
    return (R"({"issuer":")" + base + R"(","authorization_endpoint":")" + base + R"(/authorize","token_endpoint":")" +
            tokenEndpoint + R"("})")
        .toUtf8();
}

// A media root, a server of our own for every service, and an engine whose library uses it.
class OnlineAnswers : public ::testing::Test {
protected:
    // The server's callback only looks up the map, so tests can change an answer after the server
    // has started.
    OnlineAnswers()
        : server([this](const QString& path) { return answerFor(path); }),
          container({mediaRootProvider.overrideWithValue(root.path()),
                     serviceAddressesProvider.overrideWithValue(ServiceAddresses{.libraryBaseUrl = QUrl(server.base() + "/cdn")}),
                     startupAppVersionProvider.overrideWithValue(QString("2.0.0+1")),
                     libraryIdleTimeoutProvider.overrideWithValue(std::chrono::milliseconds(hangBound))}) {
        await(container.notifier(mediaStoreProvider).init());
    }

    // Every path answers its prefix and then `filler` bytes; a declared length says all of them.
    StreamedAnswer answerFor(const QString& path) {
        // The server may ask for an answer while the test thread sets one; the lock covers the
        // lookup and the copy that is returned.
        std::lock_guard lock(mutex);
        const auto found = answers.find(path);
        // An unknown path gets a 404 with a declared length of zero, so a client need not wait for
        // the close.
        return found == answers.end() ? StreamedAnswer{.status = 404, .declared = 0} : found->second;
    }
    void serve(const QString& path, StreamedAnswer answer) {
        std::lock_guard lock(mutex);
        // Replaces an earlier answer for the path, which lets one path be served in several
        // framings in turn.
        answers[path] = std::move(answer);
    }
    enum class Framing { length, close, chunks };
    static StreamedAnswer flooding(const QByteArray& prefix, Framing framing) {
        // Only the length framing declares a size, the prefix plus 256 MiB. With neither a length
        // nor chunks, nothing but the close can end the body.
        return {.declared = framing == Framing::length ? std::optional<qint64>(prefix.size() + flood) : std::nullopt,
                .chunked = framing == Framing::chunks,
                .prefix = prefix,
                .filler = flood};
    }

    std::shared_ptr<RemoteLibrary> library() { return container.read(remoteLibraryProvider); }
    // The item "sea/<name>" of the catalogue's first collection, or none.
    static LibraryItemPtr seaItem(const LibraryCatalogPtr& catalog, const QString& name) {
        // Reads the first collection without a check, so callers make sure beforehand that the
        // catalogue has one.
        for (const LibraryItemPtr& each : catalog->collections.front()->items)
            if (each->id() == QStringLiteral("sea/") + name) return each;
        return nullptr;
    }
    QString media(const QString& relative) const { return root.path() + "/collections/" + relative; }

    // The lock and the map come before the server, so they exist before its callback can run and
    // outlive it on destruction. The container comes last because its overrides need the root and
    // the server's address.
    std::mutex mutex;
    std::map<QString, StreamedAnswer> answers;
    QTemporaryDir root;
    StreamingHttpServer server;
    state::Container container;
};

}  // namespace

// Each service's answers have a limit: announced past it, the exchange ends at the head; sent
// past it, without a length or in chunks, it ends as soon as the limit is passed. Nothing is cached.
// The thread that reads is held a second while the answer streams, as a busy UI thread is:
// nothing may read on meanwhile (a reader on another thread read whole answers before).
TEST_F(OnlineAnswers, AnAnswerPastItsLimitEndsTheExchangeNearTheLimit) {
    QObject owner;
    AnnouncementsRepository announcements(QUrl(server.base()), [this] { return root.path() + "/announcements"; }, {});
    OidcClient oidc(KelAuthConfig{.issuer = QUrl(server.base())}, [] { return QDateTime::currentDateTimeUtc(); });
    // The token cases go through discovery first, so this document must be whole: its declared
    // length is exactly the prefix, with no filler.
    serve("/.well-known/openid-configuration",
          {.declared = discovery(server.base(), server.base() + "/token").size(), .prefix = discovery(server.base(), server.base() + "/token")});
    const struct {
        const char* what;
        QString path;
        qint64 limit;
        // Each prefix is the start of valid JSON left open, so the first bytes give no reason to
        // refuse the answer before its size does.
        QByteArray prefix;
        // Runs the service through its own entry point and checks the failure as that service
        // reports it: an empty catalogue, false, a network error or an HttpFailure.
        std::function<void()> call;
    } cases[] = {
        {"library catalogue", "/cdn/library/catalog.json", 16 * MiB, R"({"version":2,"collections":[)",
         [&] {
             EXPECT_TRUE(await(library()->refresh())->collections.empty());
             EXPECT_FALSE(QFileInfo::exists(media("catalog.json"))) << "nothing is cached";
         }},
        {"announcements", "/api/v1/announcements", 4 * MiB, "[",
         [&] {
             // The refresh reports the failure as false; it does not throw.
             EXPECT_FALSE(await(announcements.refresh("en", "linux")));
             EXPECT_FALSE(QFileInfo::exists(root.path() + "/announcements/list.json")) << "nothing is cached";
         }},
        {"token endpoint", "/token", 4 * MiB, R"({"access_token":")",
         [&] {
             try {
                 await(oidc.exchangeCode("code", Pkce::generate(), QUrl("app.brivon.brivon://oauth/callback")));
                 ADD_FAILURE() << "the tokens must not be taken";
             } catch (const KelAuthException& error) {
                 // An overlong token answer counts as a network error, not as a rejection by the
                 // issuer.
                 EXPECT_EQ(error.kind(), KelAuthError::network);
             }
         }},
        {"any other answer (the notifications inbox)", "/engage/api/v1/me/inbox", 4 * MiB, R"({"items":[)",
         [&] {
             HttpRequest request;
             request.url = QUrl(server.base() + "/engage/api/v1/me/inbox");
             // No limit is passed here, so this row tests the exchange's default one.
             EXPECT_THROW(await(sendHttp(owner, request)), HttpFailure);
         }},
    };
    for (const auto& c : cases) {
        // Four services in three framings make twelve runs. With an announced length the head is
        // enough to refuse; in the other two the excess shows only while reading.
        for (const auto& [framing, how] : {std::pair{Framing::length, "length announced"}, std::pair{Framing::close, "ended by the close"},
                                           std::pair{Framing::chunks, "in chunks"}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + how);
            // The server's count goes on from run to run on the same path, so each run is measured
            // from here.
            const qint64 before = server.sent(c.path);
            serve(c.path, flooding(c.prefix, framing));
            // Once the answer has begun, and once only.
            QTimer stall;
            stall.setInterval(1);
            QObject::connect(&stall, &QTimer::timeout, [&] {
                // Nothing of this answer has gone out yet: try again at the next tick.
                if (server.sent(c.path) == before) return;
                // Stopped before the sleep, so that the stall happens only once.
                stall.stop();
                // Blocks the event loop as well, so this thread reads nothing while the server
                // fills the socket buffers.
                QThread::msleep(1000);
            });
            // Must be started before the call, which waits in its own event loop; the timer fires
            // inside that wait.
            stall.start();
            c.call();
            const qint64 sent = server.sent(c.path) - before;
            // With the fallback figures the kernel holds 12 MiB, so the catalogue's bound is 16 +
            // 12 + 4 = 32 MiB, and 20 MiB for the limits of 4 MiB. A client that read everything
            // would let 256 MiB through.
            EXPECT_LT(sent, c.limit + kernelBuffers + 4 * MiB) << "the server got to send " << sent / MiB << " MiB";
        }
    }
}

// A library item stops as soon as it passes the size its catalogue declares, and fails as the
// integrity failure it is; one of the declared size arrives whole.
TEST_F(OnlineAnswers, ADownloadStopsAtTheSizeItsCatalogueDeclares) {
    const QByteArray whole(24 * MiB, 'v');
    const QString wholeDigest = sha256Of(whole);
    // The digest of the first 70 bytes of the flood. A download that cut the answer at 70 bytes
    // and kept them would pass the digest check, so the failure has to come from the size.
    const QString smallDigest = sha256Of(QByteArray(70, 'v'));
    const auto item = [](const char* name, qint64 bytes, const QString& digest) {
        return QByteArray(R"({"id":"sea/)") + name + R"(","file":"video/)" + name + R"(.mp4","sha256":")" + digest.toLatin1() +
               R"(","bytes":)" + QByteArray::number(bytes) + "}";
    };
    const QByteArray catalogue = R"({"version":2,"collections":[{"id":"sea","name":{"en":"Sea"},"effects":[)" +
                                 item("unsized", 70, smallDigest) + "," + item("announced", 70, smallDigest) + "," +
                                 item("whole", whole.size(), wholeDigest) + "]}]}";
    serve("/cdn/library/catalog.json", {.declared = catalogue.size(), .prefix = catalogue});
    // Both floods claim 70 bytes in the catalogue. This one gives no length, so the excess shows
    // only as bytes arrive; the next one announces 256 MiB in its head.
    serve("/cdn/library/video/unsized.mp4", {.headers = {}, .declared = std::nullopt, .filler = flood, .fill = 'v'});
    serve("/cdn/library/video/announced.mp4", {.headers = {}, .declared = flood, .filler = flood, .fill = 'v'});
    serve("/cdn/library/video/whole.mp4", {.headers = {}, .declared = whole.size(), .filler = whole.size(), .fill = 'v'});
    const LibraryCatalogPtr catalog = await(library()->refresh());
    // The loop below looks items up in the first collection, so the test stops here if it is
    // absent.
    ASSERT_EQ(catalog->collections.size(), 1u);
    ASSERT_EQ(catalog->collections.front()->items.size(), 3u);

    const struct {
        const char* name;
        // With the fallback figures the slack is 2 × 12 + 16 = 40 MiB, far below the flood of 256
        // MiB. For the whole item the bound is its exact size, so a second fetch would exceed it.
        qint64 mostSent;
        bool arrives;
    } cases[] = {{"unsized", 70 + socketSlack, false}, {"announced", socketSlack, false}, {"whole", whole.size(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryItemPtr wanted = seaItem(catalog, c.name);
        ASSERT_TRUE(wanted);
        const QString file = media(QStringLiteral("sea/") + c.name + ".mp4");
        if (c.arrives) {
            await(library()->download(wanted, nullptr));
            QFile arrived(file);
            ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
            EXPECT_EQ(sha256Of(arrived.readAll()), wholeDigest);
        } else {
            // Too many bytes must surface as an integrity failure and not as an HTTP one, although
            // it is found during the transfer.
            EXPECT_THROW(await(library()->download(wanted, nullptr)), LibraryIntegrityException);
            EXPECT_FALSE(QFileInfo::exists(file));
        }
        // Checked for both outcomes: a finished download must have given up its part file too.
        EXPECT_FALSE(QFileInfo::exists(file + ".part"));
        const QString path = QStringLiteral("/cdn/library/video/") + c.name + ".mp4";
        EXPECT_LE(server.sent(path), c.mostSent) << "the server got to send " << server.sent(path) / MiB << " MiB";
    }
}

// A poster sent without a length is held to the posters' limit: past it nothing of it is kept, and
// the item's own file still comes.
TEST_F(OnlineAnswers, APosterPastItsLimitIsNotKept) {
    const QByteArray video(70, 'v');
    // The two items share the video's size and digest and differ only in name, so the poster alone
    // makes the difference between the cases.
    const auto item = [&video](const char* name) {
        return QByteArray(R"({"id":"sea/)") + name + R"(","file":"video/)" + name + R"(.mp4","poster":"posters/)" + name +
               R"(.jpg","sha256":")" + sha256Of(video).toLatin1() + R"(","bytes":70})";
    };
    const QByteArray catalogue =
        R"({"version":2,"collections":[{"id":"sea","name":{"en":"Sea"},"effects":[)" + item("huge") + "," + item("small") + "]}]}";
    serve("/cdn/library/catalog.json", {.declared = catalogue.size(), .prefix = catalogue});
    const struct {
        const char* name;
        qint64 posterBytes;
        // The huge poster is 4 MiB over the library's own constant, so the test follows that limit
        // if it changes; the small one has 65536 bytes.
        bool posterKept;
    } cases[] = {{"huge", RemoteLibrary::maxPosterBytes + 4 * MiB, false}, {"small", 64 * 1024, true}};
    for (const auto& c : cases) {
        serve(QStringLiteral("/cdn/library/video/%1.mp4").arg(c.name), {.headers = {}, .declared = 70, .filler = 70, .fill = 'v'});
        // Without a declared length, the limit can be noticed only while the poster is being read.
        serve(QStringLiteral("/cdn/library/posters/%1.jpg").arg(c.name), {.headers = {}, .filler = c.posterBytes, .fill = 'j'});
    }
    const LibraryCatalogPtr catalog = await(library()->refresh());
    ASSERT_EQ(catalog->collections.size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryItemPtr wanted = seaItem(catalog, c.name);
        ASSERT_TRUE(wanted);
        // Must not throw for the huge poster either: losing the picture does not fail the item.
        await(library()->download(wanted, nullptr));
        EXPECT_EQ(QFileInfo(media(QStringLiteral("sea/") + c.name + ".mp4")).size(), 70);
        const QString poster = media(QStringLiteral("sea/") + c.name + ".jpg");
        EXPECT_EQ(QFileInfo::exists(poster), c.posterKept);
        if (c.posterKept) {
            EXPECT_EQ(QFileInfo(poster).size(), c.posterBytes);
        }
        EXPECT_FALSE(QFileInfo::exists(poster + ".part"));
    }
}

// The catalogue is parsed and kept by a worker: a cache that cannot be written is reported from
// there, and the parsed catalogue is used all the same.
TEST_F(OnlineAnswers, TheCatalogueIsParsedAndKeptOffTheUiThread) {
    const QByteArray catalogue =
        R"({"version":2,"collections":[{"id":"sea","name":{"en":"Sea"},"effects":[{"id":"sea/wave","file":"video/wave.mp4","sha256":")" +
        QByteArray(64, 'a') + R"("}]}]})";
    serve("/cdn/library/catalog.json", {.declared = catalogue.size(), .prefix = catalogue});
    // A folder in the place of the cache file makes the write fail, while the root stays usable
    // for the rest.
    ASSERT_TRUE(QDir().mkpath(media("catalog.json")));
    // Has to exist before the refresh to catch what is logged during it.
    LogCapture log;
    EXPECT_EQ(await(library()->refresh())->collections.size(), 1u);
    // Matches a part of the logged message as it is written, so rewording that message breaks this
    // test.
    const std::vector<QThread*> threads = log.threadsOf("guardar o catálogo");
    ASSERT_EQ(threads.size(), 1u) << "the failed write is reported";
    EXPECT_NE(threads.front(), QThread::currentThread());
}

namespace {

// A TLS server on 127.0.0.1 with a certificate made for the test, trusted through the HTTP layer's
// extra authority. A path of `closing` is answered without a length, its body ended by the close:
// after the server's close_notify, or with a bare TCP close when `closeNotify` is false.
class TlsRedirects : public ::testing::Test {
protected:
    TlsRedirects() {
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                  "-keyout", folder.filePath("key.pem"), "-out", folder.filePath("cert.pem")});
        // Throwing in the constructor makes the test fail here, with the reason, and not later in
        // a puzzling handshake error.
        if (!openssl.waitForFinished(static_cast<int>(hangBound.count())) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate");
        QFile certFile(folder.filePath("cert.pem"));
        QFile keyFile(folder.filePath("key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("no test certificate");
        const QByteArray pem = certFile.readAll();
        const QSslCertificate certificate(pem, QSsl::Pem);
        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(certificate);
        serverSide.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
        tls.setSslConfiguration(serverSide);
        // The same certificate serves as the server's own and as the authority the client trusts.
        // The setting belongs to the process, so the destructor clears it; otherwise later tests
        // would run with it.
        httptrust::setExtraAuthority(pem);
        tls.listen(QHostAddress::LocalHost, 0);
        // For a TLS server this signal comes once the handshake is done, whereas newConnection may
        // come earlier.
        QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(tls.nextPendingConnection())) {
                QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                    // One buffer serves every connection, so requests must come one at a time.
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n")) return;
                    // The second word of the request line: "GET /final HTTP/1.1" gives "/final".
                    const QByteArray target = request.split(' ').value(1);
                    request.clear();
                    // Looked up first, so a path listed in both maps is answered until the close
                    // and not redirected.
                    if (const auto body = closing.find(target); body != closing.end())
                        return answerUntilClose(socket, body->second);
                    const auto found = redirects.find(target);
                    // A path without a redirect gets a plain 200 with "ok"; that is how the target
                    // of a followed redirect needs no entry of its own.
                    const QByteArray head = found == redirects.end()
                                                ? QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n")
                                                : "HTTP/1.1 302 Found\r\nLocation: " + found->second + "\r\nContent-Length: 0\r\n";
                    socket->write(head + "Connection: close\r\n\r\n" + (found == redirects.end() ? "ok" : ""));
                    socket->disconnectFromHost();
                });
            }
        });
    }
    ~TlsRedirects() override { httptrust::setExtraAuthority({}); }

    void answerUntilClose(QSslSocket* socket, const QByteArray& body) {
        // With no length and no chunks, the way the connection ends is the client's only sign that
        // the body is whole.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + body);
        // On a TLS socket this ends the session properly, with close_notify before the TCP close.
        if (closeNotify) return socket->disconnectFromHost();
        // Once every byte is out, the TCP connection ends under the TLS session.
        const auto closeBare = [socket] {
            // Bytes wait in two places, as plain text and already encrypted. Shutting down while
            // either holds some would cut the body itself, and the test would no longer be about
            // the missing close_notify.
            if (socket->bytesToWrite() > 0 || socket->encryptedBytesToWrite() > 0) return;
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, closeBare);
        socket->flush();
        // The flush may already have sent everything, after which no further signal need come, so
        // the check is also made once by hand.
        closeBare();
    }

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(tls.serverPort()); }

    QTemporaryDir folder;
    QSslServer tls;
    QByteArray request;
    // From a request's path to the Location it is sent to.
    std::map<QByteArray, QByteArray> redirects;
    std::map<QByteArray, QByteArray> closing;
    bool closeNotify = true;
};

}  // namespace

TEST_F(TlsRedirects, AnHttpsAnswerNeverRedirectsToPlainHttp) {
    LoopbackHttpServer plain;
    plain.answer = [](const HttpCall&) { return HttpReply::json(200, "{}"); };
    // Three kinds of target: plain http on a server that would answer, a local file, and a path
    // that stays on the https server.
    redirects["/to-http"] = (plain.base() + "/x").toUtf8();
    redirects["/to-file"] = "file:///etc/hostname";
    redirects["/to-https"] = "/final";
    QObject owner;
    const struct {
        const char* path;
        bool followed;
    } cases[] = {{"/to-http", false}, {"/to-file", false}, {"/to-https", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request;
        request.url = QUrl(base() + c.path);
        if (c.followed) {
            const HttpAnswer answer = await(sendHttp(owner, request));
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body, "ok");
        } else {
            // The exchange has to fail; handing the 302 to the caller as an answer would not do
            // either.
            EXPECT_THROW(await(sendHttp(owner, request)), HttpFailure);
        }
    }
    EXPECT_TRUE(plain.calls.empty()) << "nothing went out over plain http";
}

// The answer comes only from a server whose certificate the process trusts, for the name asked.
TEST_F(TlsRedirects, OnlyATrustedCertificateForTheNameIsTaken) {
    QObject owner;
    // Turns an exchange into yes or no, so a refused certificate reads as false and not as an
    // exception.
    const auto answered = [&](const QString& base) {
        HttpRequest request;
        request.url = QUrl(base + "/x");
        try {
            return await(sendHttp(owner, request)).status == 200;
        } catch (const HttpFailure&) {
            return false;
        }
    };
    EXPECT_TRUE(answered(base()));
    EXPECT_FALSE(answered(QStringLiteral("https://localhost:%1").arg(tls.serverPort()))) << "made for 127.0.0.1 only";
    httptrust::setExtraAuthority({});
    // The address that answered a moment ago must now be refused, so trust may not be carried over
    // from the earlier exchange.
    EXPECT_FALSE(answered(base())) << "no longer trusted";
}

// Over https a body that only the close ends is whole when the server's close_notify came first;
// a bare TCP close may have cut it anywhere: the exchange and the download fail and keep nothing.
TEST_F(TlsRedirects, AnAnswerEndedByACloseWithoutCloseNotifyIsCutShort) {
    const QByteArray picture = QByteArray(24681, 'p');
    closing["/picture.png"] = picture;
    QObject owner;
    QTemporaryDir downloads;
    for (const bool notified : {true, false}) {
        SCOPED_TRACE(notified ? "close_notify, then the close" : "a bare close");
        // Set before this round's first connection, and it holds for both the download and the
        // exchange.
        closeNotify = notified;
        HttpRequest request;
        request.url = QUrl(base() + "/picture.png");
        const QString target = downloads.filePath("picture.png");
        MediaDownload download(request.url, target, {.keepFree = 0});
        std::optional<MediaDownload::Outcome> outcome;
        QObject::connect(&download, &MediaDownload::finished, [&](const MediaDownload::Outcome& got) { outcome = got; });
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
        if (notified) {
            // The download is already over; this is a second request for the same path, so both
            // readers judge the same kind of ending.
            EXPECT_EQ(await(sendHttp(owner, request)).body, picture);
            EXPECT_TRUE(outcome->ok) << outcome->error.toStdString();
            QFile kept(target);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), picture);
            // Both rounds use one target. If this file stayed, the check for no file in the next
            // round would find it.
            QFile::remove(target);
        } else {
            EXPECT_THROW(await(sendHttp(owner, request)), HttpFailure);
            EXPECT_FALSE(outcome->ok);
            EXPECT_FALSE(QFileInfo::exists(target));
            EXPECT_FALSE(QFileInfo::exists(target + ".part"));
        }
    }
}

// Discovery's token endpoint must be https, or plain http to this computer.
TEST(TokenEndpoint, PlainHttpIsTakenOnlyForALoopbackAddress) {
    LoopbackHttpServer issuer;
    // The handler captures this by reference, so the discovery document names whichever endpoint
    // the current case has set.
    QString tokenEndpoint;
    issuer.answer = [&](const HttpCall& call) {
        if (call.path() == "/.well-known/openid-configuration") return HttpReply::json(200, discovery(issuer.base(), tokenEndpoint));
        return HttpReply::json(400, R"({"error":"invalid_request"})");
    };
    // The answer to a token request is a 400, so a permitted endpoint ends in "rejected" and a
    // refused one in "network". The kind of error thus tells whether the request was made.
    const struct {
        QString endpoint;
        KelAuthError failure;
    } cases[] = {
        // 0.0.0.0 reaches this computer too, but is no loopback address.
        {QStringLiteral("http://0.0.0.0:%1/token").arg(issuer.port()), KelAuthError::network},
        {issuer.base() + "/token", KelAuthError::rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint.toStdString());
        tokenEndpoint = c.endpoint;
        issuer.calls.clear();
        // A new client for each case, so that it cannot go on using a discovery document from the
        // case before.
        OidcClient oidc(KelAuthConfig{.issuer = QUrl(issuer.base())}, [] { return QDateTime::currentDateTimeUtc(); });
        try {
            await(oidc.exchangeCode("code", Pkce::generate(), QUrl("app.brivon.brivon://oauth/callback")));
            ADD_FAILURE() << "no tokens were offered";
        } catch (const KelAuthException& error) {
            EXPECT_EQ(error.kind(), c.failure);
        }
        EXPECT_EQ(issuer.callsTo("/token").size(), c.failure == KelAuthError::rejected ? 1u : 0u);
    }
}

namespace {

// A catalogue built without JSON or network: one collection holding one video that the media store
// does not have.
LibraryCatalogPtr oneRemoteItem() {
    auto item = std::make_shared<const LibraryItem>(LibraryItem{.paint = LibraryPaint::make("sea/wave", LibraryKind::video),
                                                                .names = {{"en", "Wave"}},
                                                                .file = "video/wave.mp4",
                                                                .bytes = 1234});
    auto sea = std::make_shared<const LibraryCollection>(LibraryCollection{.id = "sea", .names = {{"en", "Sea"}}, .items = {item}});
    return std::make_shared<const LibraryCatalog>(LibraryCatalog{.collections = {sea}});
}

// A library with one downloadable item and no content address, so its download fails.
class PickerMessages : public MediaFixture {
protected:
    // Replaces only the catalogue's provider, so the pickers list the item while the download
    // itself takes the real path and fails.
    PickerMessages() : MediaFixture({remoteCatalogProvider.overrideWith([](state::Ref&) { return oneRemoteItem(); })}) {}
};

}  // namespace

// "Couldn't download…" shows in the open picker, where the user is, not on the page under it.
TEST_F(PickerMessages, AFailedDownloadIsToldInTheOpenPicker) {
    const struct {
        const char* picker;
        std::function<void()> open;
    } cases[] = {
        {"content picker", [this] { showContentPicker(&host, container, false); }},
        {"effect library sheet", [this] { pickLibraryEffect(&host, container); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picker);
        messages.clear();
        QStringList shownInPicker;
        showHost();
        // Set up before the picker is opened, because the open call does not return until this
        // handler has closed the dialog.
        onNextPopup([&](QWidget* open) {
            auto* grid = open->findChild<LibraryGrid*>();
            LibraryTile* remote = nullptr;
            // Tiles may appear only after the popup is up, so look again until a remote one is
            // there. With no grid the list is empty and the wait simply runs out.
            runUntil([&] {
                for (LibraryTile* tile : grid ? grid->tiles() : std::vector<LibraryTile*>{})
                    if (tile->effect()->isRemote()) remote = tile;
                return remote != nullptr;
            });
            if (!remote) {
                ADD_FAILURE() << "no downloadable tile";
                // The dialog must be closed on this path too, or the open call below would not
                // return.
                open->close();
                return;
            }
            // Only a bar that is a direct child counts as the picker's own. Without one the list
            // stays empty and the comparison after the call fails.
            if (auto* bar = open->findChild<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
                QObject::connect(bar, &SnackBar::shown, open, [&](const QString& text) { shownInPicker << text; });
            grid->tap(remote->effect());
            // Ends on a message in either place, so one shown on the wrong page is found at once
            // and not by running out of time.
            runUntil([&] { return !shownInPicker.isEmpty() || !messages.isEmpty(); });
            qobject_cast<QDialog*>(open)->reject();
        });
        c.open();
        // Compares the whole list, so the same message shown twice would fail as well.
        EXPECT_EQ(shownInPicker, QStringList{"Couldn't download. Check your internet connection and try again."});
        EXPECT_TRUE(messages.isEmpty()) << "nothing went to the page under the picker";
    }
}
