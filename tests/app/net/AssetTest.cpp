// The station's HTTP side: "/", "/asset" and its address and path rules, request-head limits.
#include "StationTestSupport.h"

#include "media/MediaStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Takes what follows the first blank line; the 4 skips its CRLF CRLF. An answer without a complete
// head gives an empty array too, so an empty body is best checked together with the head.
QByteArray bodyOf(const QByteArray& answer) {
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

// Without any CRLF the index is -1 and the result is empty, so a connection cut without an answer
// never matches a status line.
QByteArray statusOf(const QByteArray& answer) {
    return answer.left(answer.indexOf("\r\n"));
}

// Builds a small media tree in a temporary directory, then gives it to a station on loopback.
// Nobody is paired when a test starts, so each test decides whether its address may fetch files.
class AssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(root.path()).mkpath("projects/p/media/sub");
        write("projects/p/media/clip.mp4", "video bytes");
        // A raw "&" or "#" would end the path within the URL, so this file is found only if
        // percent-encoding survives the trip.
        write("projects/p/media/a b+c&d#é.png", "odd name");
        // It exists inside the media root directory but not under a project's media folder, so a
        // 404 for it comes from the path rule and not from a missing file.
        write("secret.txt", "outside the media paths");
        // The link lies in an allowed folder and leads out of it; a check of the path text alone
        // would serve secret.txt.
        QFile::link(root.filePath("secret.txt"), root.filePath("projects/p/media/link.mp4"));
        ::mkfifo(QFile::encodeName(root.filePath("projects/p/media/fifo.mp4")).constData(), 0600);
        server->setMediaRoot(std::make_shared<MediaStore>(root.path()));
        server->start("Palco", false, "1234");
    }
    void write(const QString& path, const QByteArray& bytes) {
        QFile file(root.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Waits for the answer to the hello, so the code has been dealt with before a test asks for
    // files. It uses EXPECT because gtest's ASSERT needs a function that returns void.
    std::unique_ptr<RawPeer> pairPeer() {
        auto peer = std::make_unique<RawPeer>();
        EXPECT_TRUE(peer->open(server->port()));
        peer->hello("1234");
        EXPECT_TRUE(peer->waitForMessages(1));
        return peer;
    }
    // Encodes slashes as well, so the station has to decode the path before it can apply its
    // folder rules.
    QByteArray asset(const QByteArray& path, const QByteArray& method = "GET") {
        return httpGet(server->port(), "/asset?path=" + QUrl::toPercentEncoding(QString::fromUtf8(path)), method);
    }

    QTemporaryDir root;
    std::shared_ptr<StationServer> server = loopbackServer();
};

}  // namespace

TEST_F(AssetTest, NamesTheStationAndAnswers404Elsewhere) {
    const QByteArray root = httpGet(server->port(), "/");
    EXPECT_EQ(statusOf(root), "HTTP/1.1 200 OK");
    EXPECT_TRUE(root.contains("Content-Type: text/plain; charset=utf-8"));
    EXPECT_EQ(bodyOf(root), "Brivon station \"Palco\"");
    EXPECT_EQ(statusOf(httpGet(server->port(), "/other")), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(statusOf(httpGet(server->port(), "/ws")), "HTTP/1.1 404 Not Found") << "no upgrade asked";
}

TEST_F(AssetTest, ServesFilesOnlyToPairedAddressesOrAssetClients) {
    EXPECT_EQ(statusOf(asset("projects/p/media/clip.mp4")), "HTTP/1.1 404 Not Found") << "nobody paired from here";

    server->setAssetClients([] { return QStringList{"127.0.0.1"}; });
    EXPECT_EQ(bodyOf(asset("projects/p/media/clip.mp4")), "video bytes") << "an address the desk feeds";
    // Clears the allowed address again, so the 200 below can come only from pairing.
    server->setAssetClients({});

    auto peer = pairPeer();
    const QByteArray answer = asset("projects/p/media/clip.mp4");
    EXPECT_EQ(statusOf(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(answer.contains("Content-Type: application/octet-stream"));
    // "video bytes" is 11 bytes long. HEAD must state the same length while sending no body.
    EXPECT_TRUE(answer.contains("Content-Length: 11"));
    EXPECT_EQ(bodyOf(answer), "video bytes");
    EXPECT_EQ(bodyOf(asset("projects/p/media/a b+c&d#é.png")), "odd name");

    const QByteArray head = asset("projects/p/media/clip.mp4", "HEAD");
    EXPECT_TRUE(head.contains("Content-Length: 11"));
    EXPECT_EQ(bodyOf(head), "");
}

TEST_F(AssetTest, RefusesWhatIsNotAPlainFileUnderTheMediaRoot) {
    // Paired first, so the refusals below cannot be blamed on the address.
    auto peer = pairPeer();
    for (const char* path : {"", "projects/p/media/../../../secret.txt", "../secret.txt", "/etc/hostname", "secret.txt",
                             "projects/p/media/link.mp4", "projects/p/media/fifo.mp4", "projects/p/media/sub",
                             "projects/p/media/missing.mp4"})
        EXPECT_EQ(statusOf(asset(path)), "HTTP/1.1 404 Not Found") << path;
    EXPECT_EQ(statusOf(httpGet(server->port(), "/asset")), "HTTP/1.1 404 Not Found") << "no path";
    EXPECT_EQ(statusOf(asset("projects/p/media/clip.mp4", "POST")), "HTTP/1.1 404 Not Found");

    // The path is one that a paired desk normally gets, so only the absent root explains this 404.
    server->setMediaRoot(nullptr);
    EXPECT_EQ(statusOf(asset("projects/p/media/clip.mp4")), "HTTP/1.1 404 Not Found") << "no media root";
}

TEST_F(AssetTest, CutsRequestHeadsThatAreTooLongOrTooSlowAndCapsUnpairedSockets) {
    const QByteArray huge = "GET / HTTP/1.1\r\nX: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n";
    EXPECT_EQ(httpExchange(server->port(), huge), "");
    StationTimings hasty = fastTimings();
    // The request below has no blank line, so nothing but this deadline can end the exchange.
    hasty.requestHeadDeadline = std::chrono::milliseconds(300);
    auto strict = loopbackServer(hasty);
    strict->start("Palco", false, "1234");
    EXPECT_EQ(httpExchange(strict->port(), "GET / HTTP/1.1\r\n"), "") << "the head never ends";

    StationTimings patient = fastTimings();
    // Long enough that the idle sockets are not closed for their unfinished heads; the fifth one's
    // closing then shows the cap.
    patient.requestHeadDeadline = std::chrono::seconds(30);
    auto station = loopbackServer(patient);
    station->start("Palco", false, "1234");
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, station->port());
        ASSERT_TRUE(idle.back()->waitForConnected(60000));
    }
    ASSERT_TRUE(runUntil([&] { return idle[4]->state() == QAbstractSocket::UnconnectedState; }))
        << "a fifth unpaired socket from one address is refused";
    // The newcomer is turned away; the four earlier sockets must not be dropped to make room.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(idle[i]->state(), QAbstractSocket::ConnectedState) << i;
}
