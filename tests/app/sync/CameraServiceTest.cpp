/*
 * Runs the camera service against real loopback connections: two raw peers pair with a station
 * server, and a generated camera takes the place of a device. Tests hand peer messages straight to
 * the service and push frames into the camera; the previews travel back over the sockets as a JSON
 * header and a binary JPEG. The service reads its time from a counter the fixture advances, so
 * frame pacing is tested without waiting for it. The last two tests leave the service out and
 * exercise the Qt backend and the preview encoder on their own.
 */
#include "GeneratedCamera.h"
#include "SyncTestSupport.h"

#include "net/camera/CameraService.h"
#include "net/camera/QtCameraBackend.h"

#include <QImage>
#include <QTest>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// A paired peer that keeps the pictures it receives with their headers.
struct CameraPeer {
    RawPeer raw;
    std::vector<QByteArray> pictures;

    // The binary handler is connected before the socket opens, so the first picture cannot slip
    // by. An ASSERT in here leaves this helper alone, not the SetUp that called it.
    void pair(quint16 port) {
        QObject::connect(&raw.socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) { pictures.push_back(bytes); });
        ASSERT_TRUE(raw.open(port));
        raw.hello("1234");
        ASSERT_TRUE(raw.waitForMessages(1));
    }
    // Finds the headers of one kind, "live" or "snapshot". The JPEG bytes arrive as separate
    // binary messages in pictures, which carry no kind, so the two lists can be matched by arrival
    // order alone.
    std::vector<Json> frames(const char* kind) const {
        std::vector<Json> found;
        for (const Json& m : raw.received)
            if (NetMsg::typeOf(m) == "frame" && m.value("kind", "") == kind) found.push_back(m);
        return found;
    }
};

class CameraServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        server->start(QStringLiteral("Palco"), false, QStringLiteral("1234"));
        ASSERT_TRUE(runUntil([&] { return server->isRunning(); }));
        // The back camera stands in the middle of the list, so a test that sees it opened first
        // proves a choice and not list order.
        make({{.id = "front", .name = "Front"}, {.id = "back", .name = "Back", .back = true}, {.id = "usb", .name = "USB"}});
        // Each pairing ends with the welcome before the next begins. The tests rely on that order:
        // index 0 in send() means first, index 1 means second.
        first.pair(server->port());
        second.pair(server->port());
        ASSERT_TRUE(runUntil([&] { return server->peers().size() == 2; }));
    }
    // Replaces the service, its camera and the log together, so a test may call it again for
    // another set of cameras and then reads a fresh log. The raw pointer has to be taken before
    // the backend is moved into the service.
    void make(std::vector<CameraDevice> devices) {
        log = std::make_shared<GeneratedCamera::Log>();
        auto backend = std::make_unique<GeneratedCamera>(std::move(devices), log);
        camera = backend.get();
        service = std::make_unique<CameraService>(server, std::move(backend), [this] { return now; });
    }
    PeerPtr peer(std::size_t index) { return server->peers().at(index); }
    // Calls the service directly instead of going through the socket, which lets a test look at
    // the log right after it.
    void send(std::size_t index, const char* type) { service->handle(peer(index), Json{{"t", type}}); }
    // Pushes one frame and lets its encoding finish.
    void pushFrame(CameraFrame frame = generatedFrame(1920, 1080, false)) {
        // push() returns false while no stream runs, so pushing before a "cameraOn" fails here.
        ASSERT_TRUE(camera->push(std::move(frame)));
        ASSERT_TRUE(runUntil([&] { return !service->isBusy(); }));
    }

    std::shared_ptr<StationServer> server = loopbackServer();
    std::shared_ptr<GeneratedCamera::Log> log;
    // Borrowed: the service owns the backend, and the pointer is good until the service is
    // replaced or destroyed.
    GeneratedCamera* camera = nullptr;
    std::unique_ptr<CameraService> service;
    // The service's clock in milliseconds; it stands still unless a test adds to it.
    qint64 now = 1000;
    CameraPeer first;
    CameraPeer second;
};

TEST_F(CameraServiceTest, FramesGoToEveryWantingPeerAndTheCameraClosesWhenTheLastLeaves) {
    send(0, "cameraOn");
    send(1, "cameraOn");
    EXPECT_EQ(log->opened, std::vector<QString>{"back"}) << "the back camera first";
    pushFrame();
    ASSERT_TRUE(runUntil([&] { return first.frames("live").size() == 1 && second.frames("live").size() == 1; }));
    // 1920 / 640 = 3, so the height becomes 1080 / 3 = 360.
    EXPECT_EQ(first.frames("live")[0]["w"], 640);
    EXPECT_EQ(first.frames("live")[0]["h"], 360);
    ASSERT_TRUE(runUntil([&] { return first.pictures.size() == 1; }));
    EXPECT_EQ(QImage::fromData(first.pictures[0], "JPEG").size(), QSize(640, 360));

    send(0, "cameraOff");
    // Passes the 120 ms frame gap; with the clock unmoved this second frame would be dropped and
    // the wait below would time out.
    now += 200;
    pushFrame();
    ASSERT_TRUE(runUntil([&] { return second.frames("live").size() == 2; }));
    EXPECT_EQ(first.frames("live").size(), 1u);

    // A lost connection has to count like a "cameraOff": second never sends one, and first has
    // already left.
    second.raw.socket.close();
    ASSERT_TRUE(runUntil([&] { return !service->isRunning(); }));
    EXPECT_TRUE(service->wanting().isEmpty());
}

TEST_F(CameraServiceTest, AtMostOneFrameEvery120ms) {
    send(0, "cameraOn");
    // With steps of 25 ms, the first frame at least 120 ms after the one at 0 is the one at 125.
    // The last push is at 975 ms, before the next due time of 1000, which leaves eight.
    for (int i = 0; i < 40; ++i) {  // 40 frames a second
        pushFrame(generatedFrame(1280, 720, true));
        now += 25;
    }
    // Taken at 0, 125, 250, ... 875 ms.
    ASSERT_TRUE(runUntil([&] { return first.frames("live").size() == 8; }));
    // Gives a ninth frame, if one were sent, time to arrive before the count is checked again.
    QTest::qWait(100);
    EXPECT_EQ(first.frames("live").size(), 8u);
    EXPECT_EQ(log->copies, 8) << "a dropped frame is never copied";
    EXPECT_TRUE(second.frames("live").empty());
}

TEST_F(CameraServiceTest, ASnapshotGoesToTheRequesterOnlyAndTheStreamResumes) {
    send(0, "cameraOn");
    // second never asked for the stream, so this also shows that a snapshot needs no "cameraOn".
    send(1, "snapshot");
    ASSERT_TRUE(runUntil([&] { return second.frames("snapshot").size() == 1; }));
    // The generated still is 1600 x 1200 and goes out at that size, not reduced to the preview's
    // 640.
    EXPECT_EQ(second.frames("snapshot")[0]["w"], 1600);
    EXPECT_EQ(second.frames("snapshot")[0]["h"], 1200);
    EXPECT_TRUE(first.frames("snapshot").empty());
    EXPECT_TRUE(service->isStreaming());

    // Bytes that are not a JPEG are never sent.
    camera->still = QByteArray("\xFF\xD8 not a picture", 16);
    // The 16 bytes begin with the JPEG start marker FF D8, so looking at the marker alone would
    // let them through.
    send(1, "snapshot");
    QTest::qWait(200);
    EXPECT_EQ(second.frames("snapshot").size(), 1u);
}

TEST_F(CameraServiceTest, SwitchWalksTheCamerasFromTheBackOneAndWraps) {
    send(0, "cameraOn");
    send(0, "cameraSwitch");
    send(0, "cameraSwitch");
    send(0, "cameraSwitch");
    // The list is front, back, usb: the walk starts at index 1, goes to 2, wraps to 0 and returns
    // to 1.
    EXPECT_EQ(log->opened, (std::vector<QString>{"back", "usb", "front", "back"}));

    make({{.id = "only", .name = "Only"}});
    send(0, "cameraOn");
    send(0, "cameraSwitch");
    // With a single camera, a switch must not open it a second time; without a back camera, the
    // one listed is taken.
    EXPECT_EQ(log->opened, std::vector<QString>{"only"});
}

TEST(QtCameraBackendTest, OpensAListedCamera) {
    QtCameraBackend backend;
    const auto cameras = backend.cameras();
    if (cameras.empty()) GTEST_SKIP() << "no camera is listed on this machine";
    ASSERT_TRUE(backend.open(cameras.front()));
    backend.close();
    EXPECT_FALSE(backend.isOpen());
}

TEST(CameraPreview, SizesAndPixelLayouts) {
    struct Case {
        const char* name;
        CameraFrame frame;
        // Empty when encodePreview must refuse the frame.
        std::optional<QSize> size;
    };
    CameraFrame twoPlanes = generatedFrame(640, 480, false);
    twoPlanes.planes.pop_back();
    CameraFrame truncated = generatedFrame(1920, 1080, true);
    // A full plane would hold 1920 x 1080 x 4 = 8,294,400 bytes. The size and strides still claim
    // that much, so the encoder has to compare them with the data before reading.
    truncated.planes[0].truncate(1000);
    const std::vector<Case> cases = {
        {"I420 1920 x 1080", generatedFrame(1920, 1080, false), QSize(640, 360)},
        {"I420 3840 x 2160", generatedFrame(3840, 2160, false), QSize(640, 360)},
        {"BGRA 1280 x 720", generatedFrame(1280, 720, true), QSize(640, 360)},
        {"BGRA 640 x 480 at full size", generatedFrame(640, 480, true), QSize(640, 480)},
        {"two planes", twoPlanes, std::nullopt},
        {"truncated plane", truncated, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto preview = encodePreview(c.frame);
        ASSERT_EQ(preview.has_value(), c.size.has_value()) << c.name;
        if (!preview) continue;
        const QImage decoded = QImage::fromData(preview->jpeg, "JPEG");
        EXPECT_EQ(decoded.size(), *c.size) << c.name;
        EXPECT_EQ(QSize(preview->w, preview->h), *c.size) << c.name;
        // Y 81, U 90, V 240 is a red of about (238, 14, 14); the BGRA frame is (240, 90, 81).
        const QColor expected = c.frame.bgra ? QColor(240, 90, 81) : QColor(238, 14, 14);
        // The same three default bytes are read as Y, U, V in one layout and as blue, green, red
        // in the other, hence two expected colours. JPEG is lossy, so each channel may be off by
        // 8.
        const QColor centre = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
        EXPECT_NEAR(centre.red(), expected.red(), 8) << c.name;
        EXPECT_NEAR(centre.green(), expected.green(), 8) << c.name;
        EXPECT_NEAR(centre.blue(), expected.blue(), 8) << c.name;
    }
}

}  // namespace
}  // namespace brivon::testing
