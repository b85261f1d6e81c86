// Media synchronisation against a desk's real asset server on loopback.
#include "StationTestSupport.h"

#include "../media/MediaTestSupport.h"
#include "LogCapture.h"
#include "LoopbackProxy.h"
#include "media/FileOps.h"
#include "media/MediaLibrary.h"
#include "net/MediaSync.h"

#include <QTimer>

#include <cerrno>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Runs a media sync against a real asset server, and against small fake peers where the transfer
// has to go wrong. A test builds a scene that names media paths and calls ensure, which returns
// true when nothing is left to fetch and otherwise starts downloads that finish in the event loop.
// The fixture's desk root is what the server hands out, and its here root is where the sync
// writes. Tests therefore wait with runUntil on isInFlight, on the ready callback or on a later
// ensure before they look at the files.
class MediaSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the name means the path has to survive being encoded into a request and
        // decoded again.
        desk.write("projects/p/media/a b.png", "picture");
        desk.write("library/song.wav", "sound");
        desk.write("library/ref.jpg", "photo");
        assets->setMediaRoot(desk.store());
        // No station is linked in these tests, so the address that may fetch media is named by
        // hand.
        assets->setAssetClients([] { return QStringList{"127.0.0.1"}; });
        assets->start("Mesa", false);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(assets->port()); }

    MediaRoot desk;
    MediaRoot here;
    std::shared_ptr<StationServer> assets = loopbackServer();
};

// The default output brings a reference picture of its own, so a scene with a single track still
// needs two files. Tests that want just one path in play pass their own outputs.
ScenePtr sceneWith(std::vector<QuadMappingPtr> layers, std::vector<AudioTrackPtr> tracks = {},
                   std::vector<OutputDefPtr> outputs = {outputWithReference("out-1", "library/ref.jpg")}) {
    return Scene::make(
        {.outputs = std::move(outputs), .mappings = std::move(layers), .audioTracks = std::move(tracks)});
}

// Answers every request with the same bytes, then closes.
class FixedAnswer {
public:
    explicit FixedAnswer(QByteArray answer) : answer_(std::move(answer)) {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write(answer_);
                // Qt closes the connection only after the pending bytes are written, so the answer
                // goes out whole.
                socket->disconnectFromHost();
            });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;

private:
    QByteArray answer_;
};

// A peer that takes each request and then answers nothing, or its head and then a byte at a time;
// it counts the requests.
class QuietPeer {
public:
    explicit QuietPeer(bool trickles) {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this, trickles] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // The socket deletes itself once the other side hangs up, and the drip timer goes
                // with it as its child.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, trickles] {
                    socket->readAll();
                    ++requests;
                    if (!trickles) return;
                    // At one byte every 10 ms the promised 100000 bytes would take 1000 seconds,
                    // so a body can never be completed within a test.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                    auto* drip = new QTimer(socket);
                    QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                    drip->start(10);
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    int requests = 0;
};

}  // namespace

TEST_F(MediaSyncTest, FetchesEachMissingFileOnceAndThenTrustsIt) {
    // The picture is named by the layer and again by its clip. With the song and the default
    // reference photo that makes three different files, hence three ready calls.
    const ScenePtr scene = sceneWith({layerShowing("l1", ImagePaint::make("projects/p/media/a b.png"),
                                                   {clipShowing("c1", ImagePaint::make("projects/p/media/a b.png"))})},
                                     {trackPlaying("t1", {"library/song.wav"})});
    MediaSync sync(base(), here.store());
    int ready = 0;
    EXPECT_FALSE(sync.ensure(*scene, [&] { ++ready; }));
    EXPECT_FALSE(sync.ensure(*scene, [&] { ++ready; })) << "still missing; no second download";
    EXPECT_TRUE(sync.isInFlight("projects/p/media/a b.png"));
    ASSERT_TRUE(runUntil([&] { return ready == 3; }));
    // A surplus callback would come after the third one, so the loop is drained before the count
    // is checked again.
    drainEvents();
    EXPECT_EQ(ready, 3) << "one call per file, however often ensure ran";
    EXPECT_EQ(here.read("projects/p/media/a b.png"), "picture");
    EXPECT_EQ(here.read("library/song.wav"), "sound");
    EXPECT_EQ(here.read("library/ref.jpg"), "photo");
    EXPECT_EQ(here.allFiles(), QStringList({"documents/library/ref.jpg", "documents/library/song.wav",
                                            "documents/projects/p/media/a b.png"}))
        << "no \".part\" stays";

    // With the file gone from disk, ensure still says true: the sync goes by what it has already
    // noted as present, and a deleted file is not fetched again by the same sync.
    QFile::remove(here.path("library/song.wav"));
    EXPECT_TRUE(sync.ensure(*scene)) << "present paths are not looked at again";
}

// A station's media come straight from its address on the local network, whatever proxy the
// environment names for the online services.
TEST_F(MediaSyncTest, MediaComeStraightFromTheStationNeverThroughAProxy) {
    LoopbackProxy proxy;
    // Set before the sync is made and kept alive to the end of the test, so the proxy variables
    // are in force for the whole download.
    const ProxyEnvironment environment({{"http_proxy", proxy.url()}, {"all_proxy", proxy.url()}});
    const ScenePtr scene = sceneWith({}, {trackPlaying("t1", {"library/song.wav"})});
    MediaSync sync(base(), here.store());
    EXPECT_FALSE(sync.ensure(*scene));
    ASSERT_TRUE(runUntil([&] { return !sync.isInFlight("library/song.wav"); }));
    EXPECT_TRUE(sync.isPresent("library/song.wav"));
    EXPECT_EQ(here.read("library/song.wav"), "sound");
    EXPECT_TRUE(proxy.asked.isEmpty()) << proxy.asked.join('\n').toStdString();
}

TEST_F(MediaSyncTest, DownloadedMediaCountsInTheLibrarysSize) {
    const ScenePtr scene = sceneWith({}, {trackPlaying("t1", {"library/song.wav"})});
    MediaSync sync(base(), here.store());
    EXPECT_FALSE(sync.ensure(*scene));
    // ensure is polled instead of one path, because both the song and the reference photo must
    // have arrived before sizes are taken.
    ASSERT_TRUE(runUntil([&] { return sync.ensure(*scene); }));
    here.write("library/index.json", "[]");

    MediaLibrary library(here.store());
    EXPECT_EQ(await(library.totalBytes()), 0) << "downloads never enter the index";
    // "sound" and "photo" are 5 bytes each, which gives 10. The index's own 2 bytes would make it
    // 12.
    EXPECT_EQ(await(library.folderBytes()), 10) << "\"sound\" and \"photo\", the index left out";
}

TEST_F(MediaSyncTest, NeverRequestsPathsOutsideTheMediaRoot) {
    LogCapture log;
    // Covers an absolute path, a climb out from inside the library, a climb at the very start and
    // an absolute path in an output's reference. None of them is counted as missing, so ensure has
    // nothing to wait for.
    const ScenePtr scene = sceneWith({layerShowing("l1", ImagePaint::make("/etc/hostname")),
                                      layerShowing("l2", VideoPaint::make("library/../../outside/x.mp4")),
                                      layerShowing("l3", ImagePaint::make("../outside/y.png"))},
                                     {}, {outputWithReference("out-1", "/tmp/ref.jpg")});
    MediaSync sync(base(), here.store());
    EXPECT_TRUE(sync.ensure(*scene)) << "skipped paths do not change the result";
    drainEvents();
    EXPECT_TRUE(here.allFiles().isEmpty());
    EXPECT_TRUE(log.lines().filter("[media]").isEmpty());
}

TEST_F(MediaSyncTest, AFailedDownloadLeavesNothingAndIsTriedAgain) {
    LogCapture log;
    const ScenePtr scene = sceneWith({layerShowing("l1", ImagePaint::make("library/missing.png"))}, {},
                                     {outputWithReference("out-1", "library/missing.png")});
    MediaSync sync(base(), here.store());
    EXPECT_FALSE(sync.ensure(*scene));
    ASSERT_TRUE(runUntil([&] { return !sync.isInFlight("library/missing.png"); }));
    EXPECT_TRUE(log.lines().contains("[media] library/missing.png → 404")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(here.allFiles().isEmpty());
    // A failed path is not remembered as present or as hopeless, so the next ensure simply starts
    // it over.
    EXPECT_FALSE(sync.ensure(*scene));
    EXPECT_TRUE(sync.isInFlight("library/missing.png")) << "asked again";
}

TEST_F(MediaSyncTest, AShortBodyIsNotKeptUnderTheFinalName) {
    // Promises ten bytes, sends five and closes. The status is 200, so only the length shows that
    // the file is incomplete.
    FixedAnswer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345");
    const ScenePtr scene = sceneWith({layerShowing("l1", ImagePaint::make("library/x.png"))}, {},
                                     {outputWithReference("out-1", "library/x.png")});
    MediaSync sync(shortBody.base(), here.store());
    int ready = 0;
    EXPECT_FALSE(sync.ensure(*scene, [&] { ++ready; }));
    ASSERT_TRUE(runUntil([&] { return !sync.isInFlight("library/x.png"); }));
    // The callback is for files that were kept; a failed download ends without it.
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(here.allFiles().isEmpty());
}

// A station's download from a peer that sends nothing, or only a trickle, for the idle time is
// given up on: it is logged, its slot is freed and the path is asked for again at the next ensure.
TEST_F(MediaSyncTest, AQuietPeerFreesTheSlotAndIsAskedAgain) {
    MediaSync::Limits limits;
    // Looks at the default before it is shortened below, since the rest of the test runs with its
    // own value.
    ASSERT_GT(limits.perFile.idle.count(), 0) << "a station's download waits for a bounded time";
    limits.perFile.idle = std::chrono::milliseconds(300);
    // With a single slot the second request can only go out if the timed-out download gave its
    // slot back.
    limits.downloadsAtOnce = 1;
    const ScenePtr scene = sceneWith({layerShowing("l1", ImagePaint::make("library/x.png"))}, {},
                                     {outputWithReference("out-1", "library/x.png")});
    // The trickling peer sends a byte every 10 ms, so it is never silent for 300 ms. A limit that
    // any byte resets would never end that download.
    for (const bool trickles : {false, true}) {
        SCOPED_TRACE(trickles ? "a byte at a time" : "silent");
        LogCapture log;
        QuietPeer peer(trickles);
        MediaSync sync(peer.base(), here.store(), limits);
        EXPECT_FALSE(sync.ensure(*scene));
        ASSERT_TRUE(runUntil([&] { return !sync.isInFlight("library/x.png"); }));
        EXPECT_TRUE(log.lines().contains("[media] library/x.png: tempo esgotado")) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(here.allFiles().isEmpty());
        EXPECT_FALSE(sync.ensure(*scene));
        EXPECT_TRUE(runUntil([&] { return peer.requests == 2; })) << "the slot was freed";
    }
}

// A sync dropped (its station or desk gone) while a file is being written, on a disk that no
// longer lets the ".part" go: the drop is logged and the program runs on.
TEST(MediaSyncTeardown, ADroppedSyncWhosePartCannotGoLeavesTheProgramRunning) {
    MediaRoot here;
    // A trickling peer keeps the download unfinished, so its ".part" file is there and still being
    // written when the sync is dropped.
    QuietPeer peer(true);
    const ScenePtr scene = sceneWith({layerShowing("l1", ImagePaint::make("library/x.png"))}, {},
                                     {outputWithReference("out-1", "library/x.png")});
    LogCapture log;
    auto sync = std::make_unique<MediaSync>(peer.base(), here.store());
    EXPECT_FALSE(sync->ensure(*scene));
    const auto parts = [&] { return here.allFiles().filter(".part"); };
    ASSERT_TRUE(runUntil([&] { return !parts().isEmpty(); }));
    {
        // While this object lives, removing a ".part" fails as on a read-only disk, and 0 lets
        // other removals through. The sync must be destroyed inside this block, because the
        // removal happens during its teardown.
        const fileops::RemovalFault readOnly([](const QString& path) { return path.endsWith(".part") ? EROFS : 0; });
        sync.reset();
    }
    EXPECT_EQ(parts().size(), 1) << "left where it could not be removed";
    EXPECT_EQ(log.lines().filter("não foi possível apagar").filter(".part").size(), 1) << log.lines().join('\n').toStdString();
}
