// The camera link, its dialog and its panel's actions against a real station on loopback: the
// station's camera is fed generated frames through the backend interface.
#include "GeneratedCamera.h"
#include "SyncTestSupport.h"

#include "show/DerivedScenes.h"
#include "editor/camera/CameraActions.h"
#include "editor/camera/CameraDialog.h"
#include "editor/camera/CameraPanel.h"
#include "widgets/ElidedLabel.h"
#include "editor/camera/CameraPanelGeometry.h"
#include "widgets/MessagePlace.h"
#include "editor/reference/LiveReference.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "net/CameraPanelNotifier.h"
#include "net/KnownStations.h"
#include "stations/PairingCodeDialog.h"
#include "net/StationCameraLink.h"
#include "net/StationProtocol.h"
#include "net/DnsSd.h"
#include "theme/BrivonTheme.h"
#include "net/camera/CameraFrame.h"
#include "net/camera/CameraJpegDecode.h"
#include "net/camera/CameraService.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

constexpr int testJpegQuality = 90;

// Black with a white rectangle over the middle half: the projected test pattern as a camera sees it.
QByteArray patternPhoto() {
    // The white rectangle spans x 200 to 600 of 800 and y 150 to 450 of 600, so its corners lie at
    // 0.25 and 0.75 on both axes. The auto-map test checks its result against those fractions;
    // change them together.
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The temporary painter is destroyed at the end of this statement, so nothing is still
    // painting on the image when it is encoded.
    QPainter(&image).fillRect(QRect(200, 150, 400, 300), Qt::white);
    return jpegBytes(image, testJpegQuality);
}

// Searches the application's top-level windows, because the prompt is opened from inside the
// dialog and no test holds a pointer to it. A prompt that is closed but not yet deleted is skipped
// by the visibility check. Returns null when none is open; the caller does not own the result.
PairingCodeDialog* openPrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* prompt = qobject_cast<PairingCodeDialog*>(widget); prompt && prompt->isVisible()) return prompt;
    return nullptr;
}

// The camera link as the app makes it, with a test's deadlines.
state::Override fastLink() {
    // Everything the link needs comes from the container that creates it, so a test can read the
    // same known stations and media store from its engine. The 1500 ms snapshot wait bounds how
    // long a test lasts when the station never sends a still.
    return cameraLinkProvider.overrideWith([](state::Ref& ref) -> std::shared_ptr<CameraLink> {
        state::Container& container = ref.container();
        auto link = std::make_shared<StationCameraLink>(StationCameraLink::Services{
            .known = ref.read(knownStationsProvider),
            .deviceName = [] { return QStringLiteral("Mesa"); },
            .makeClient = [] { return StationClient::make({.timings = fastTimings()}); },
            .mediaStore = [&container] { return container.read(mediaStoreProvider); },
            .timings = fastTimings(),
            .snapshotWait = 1500ms});
        // The callback holds only a weak pointer, so registering it does not keep the link alive.
        // If the link is already gone by then, there is nothing to dispose.
        ref.onDispose([weak = std::weak_ptr(link)] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return link;
    });
}

// Runs two engines in one process: the station owns the generated camera and serves it on
// loopback, and the desk holds the link under test. Tests push frames or replace the still on the
// station's side, then watch the link, the panel or the messages on the desk's side. Both sides
// progress through the event loop, so effects that cross the connection are awaited with runUntil
// or await.
class CameraLinkTest : public ::testing::Test {
protected:
    CameraLinkTest()
        : station({stationCameraProvider.overrideWith([this](state::Ref& ref) {
              auto backend = std::make_unique<GeneratedCamera>(
                  std::vector<CameraDevice>{{.id = "back", .name = "Back", .back = true}}, log);
              // The raw pointer is taken before ownership moves into the service. It is valid only
              // while the service keeps that backend.
              camera = backend.get();
              return std::make_shared<CameraService>(ref.read(stationServerProvider), std::move(backend));
          })}),
          desk({fastLink()}) {
        station.openStation();
        // The station's camera service exists once something asked for it.
        station.container().read(stationCameraProvider);
        // Widgets and actions under test are given this host, so their texts come out in English,
        // as the expectations spell them, and their messages land in the list the tests compare.
        LocalizationScope::install(host, lookupAppLocalizations("en"));
        MessagePlace::install(host, [this](const QString& text) { messages << text; });
    }

    std::shared_ptr<CameraLink> link() { return desk.container().read(cameraLinkProvider); }
    std::shared_ptr<CameraService> service() { return station.container().read(stationCameraProvider); }
    // The port is read from the running server at each call, so the station must be open first.
    // The camera argument sets only what the record announces; the station has its camera either
    // way.
    FoundStation stationRecord(bool camera = true) {
        return {.name = "Palco", .host = "127.0.0.1", .port = station.server()->port(), .camera = camera};
    }
    // Links with the code the station accepts; an empty result means success, otherwise it is an
    // error code. A failed ASSERT here leaves this helper only, and the calling test carries on.
    void linkCamera(bool announcesCamera = true) {
        ASSERT_EQ(await(link()->connectCamera(stationRecord(announcesCamera), "1234")), std::nullopt);
        ASSERT_TRUE(link()->connected());
    }
    // Reads the reference of the first output, so the scene must have at least one. Empty until a
    // photo has been set.
    std::optional<ReferencePhoto> photo() {
        return desk.container().read(editorSceneProvider)->outputs.front()->reference;
    }

    // The log and the camera pointer are declared before the station because its override uses
    // both: members are initialised in declaration order and destroyed in reverse.
    std::shared_ptr<GeneratedCamera::Log> log = std::make_shared<GeneratedCamera::Log>();
    GeneratedCamera* camera = nullptr;
    SyncEngine station;
    SyncEngine desk;
    QWidget host;
    QStringList messages;
};

TEST_F(CameraLinkTest, LiveFramesSnapshotsAndDisconnection) {
    linkCamera();
    EXPECT_EQ(link()->stationName(), "Palco");
    // Being connected does not by itself mean the camera is streaming, so the test waits for that
    // before pushing a frame.
    ASSERT_TRUE(runUntil([&] { return camera->isStreaming(); })) << "the link asked for live frames";
    EXPECT_EQ(desk.container().read(knownStationsProvider)->find(stationRecord())->code, "1234");

    int changes = 0;
    QObject::connect(link().get(), &CameraLink::changed, [&] { ++changes; });
    ASSERT_TRUE(camera->push(generatedFrame(1280, 720, true)));
    ASSERT_TRUE(runUntil([&] { return link()->frameCount() == 1; }));
    // The 1280 × 720 frame arrives at half its width and height, with its 16:9 shape kept.
    EXPECT_EQ(link()->frame().size(), QSize(640, 360));
    // At least one, not exactly one: the test requires that a frame is signalled, not how many
    // signals a frame causes.
    EXPECT_GE(changes, 1);

    // The still is stored as it came, under the folder asked for.
    const std::optional<QString> path = await(link()->snapshot("library"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith("library/") && path->endsWith("-camera.jpg")) << path->toStdString();
    // The path returned is relative to the media root, so the root is put in front of it to open
    // the file.
    QFile stored(desk.mediaRoot() + "/" + *path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), camera->still);

    // The link's own state is expected to be cleared as soon as this completes, so it is checked
    // without waiting. The station learns of it over the connection, hence the runUntil for its
    // service.
    await(link()->disconnectCamera());
    EXPECT_FALSE(link()->connected());
    EXPECT_TRUE(link()->frame().isNull());
    EXPECT_FALSE(link()->station());
    EXPECT_EQ(link()->frameCount(), 1u) << "the count is never reset";
    ASSERT_TRUE(runUntil([&] { return !service()->isRunning(); })) << "the station's camera closed";
    EXPECT_EQ(await(link()->snapshot("library")), std::nullopt);
}

TEST_F(CameraLinkTest, StillsThatAreNotJpegsOrNeverComeAreNotStored) {
    linkCamera();
    ASSERT_TRUE(runUntil([&] { return camera->isStreaming(); }));
    // The station itself refuses to send it, so nothing comes within the wait.
    camera->still = QByteArray("\xFF\xD8 not a picture", 16);
    // The bytes begin with FF D8 as a JPEG does, so the refusal depends on more than the first two
    // bytes.
    EXPECT_EQ(await(link()->snapshot("library")), std::nullopt);

    // A device that announces no camera is paired but never asked for frames.
    linkCamera(false);
    // The second connect replaced the first link, which was streaming. The station's service
    // stopping shows both that the old request ended and that the new link did not make one.
    ASSERT_TRUE(runUntil([&] { return !service()->isRunning(); }));
    EXPECT_EQ(await(link()->snapshot("library")), std::nullopt);
    // Neither attempt stored anything, so even the target folder must not have been created.
    EXPECT_FALSE(QDir(desk.mediaRoot() + "/library").exists());
}

TEST_F(CameraLinkTest, ASecondConnectEndsTheFirstLink) {
    linkCamera();
    ASSERT_TRUE(camera->push(generatedFrame(640, 480, false)));
    ASSERT_TRUE(runUntil([&] { return link()->frameCount() == 1; }));
    // The current link is given up even though the new attempt is refused: after a wrong code the
    // desk is left with no link and no frame, not with the earlier ones.
    EXPECT_EQ(await(link()->connectCamera(stationRecord(), "9999")), ::brivon::station::errors::badCode);
    EXPECT_FALSE(link()->connected());
    EXPECT_TRUE(link()->frame().isNull());
    ASSERT_TRUE(runUntil([&] { return !service()->isRunning(); })) << "\"cameraOff\" went first";
}

TEST_F(CameraLinkTest, TheDialogAsksOnceMoreAfterAWrongCode) {
    struct Case {
        const char* name;
        std::vector<QString> codes;
        bool linked;
    };
    // A code that worked is remembered, so the failing case goes first.
    for (const Case& c : {Case{"wrong twice", {"9999", "8888"}, false},
                          Case{"right the second time", {"9999", "1234"}, true}}) {
        // Each case starts unlinked with the panel hidden, so a visible panel at the end can only
        // come from this case's connect.
        await(link()->disconnectCamera());
        desk.container().notifier(cameraPanelProvider).hide();
        auto* dialog = new CameraDialog(desk.container(), &host);
        dialog->show();
        int prompts = 0;
        std::size_t next = 0;
        QTimer answering;
        // Every 20 ms the timer types the next code into whichever prompt is open. Typing is
        // enough to submit it; no button is pressed.
        QObject::connect(&answering, &QTimer::timeout, [&] {
            if (PairingCodeDialog* prompt = openPrompt(); prompt && next < c.codes.size()) {
                ++prompts;
                EXPECT_EQ(prompt->windowTitle(), "Palco · Pairing code");
                // The index advances before the keys are sent, so a tick that fires while the
                // typing is being handled takes the following code and not the same one again.
                QTest::keyClicks(prompt->field(), c.codes[next++]);
            }
        });
        answering.start(20);
        dialog->connectTo(stationRecord());
        if (c.linked) {
            ASSERT_TRUE(runUntil([&] { return !dialog->isVisible(); })) << c.name;
            EXPECT_TRUE(link()->connected()) << c.name;
            EXPECT_TRUE(desk.container().read(cameraPanelProvider).visible) << c.name;
        } else {
            ASSERT_TRUE(runUntil([&] { return dialog->errorLabel()->isVisible(); })) << c.name;
            EXPECT_EQ(dialog->errorLabel()->text(), "Wrong code.") << c.name;
            EXPECT_FALSE(link()->connected()) << c.name;
            // Leaves time for an unwanted third prompt to appear. With both codes used up the
            // timer would not answer it, so the openPrompt check below would find it still open.
            QTest::qWait(200);
        }
        // Two in both cases: the first question and a single retry, whether or not the retry
        // succeeds.
        EXPECT_EQ(prompts, 2) << c.name;
        EXPECT_EQ(openPrompt(), nullptr) << c.name;
        delete dialog;
    }
}

// The remembered and the looked-up record differ only in their host; id, name and port are equal.
// That one difference must be enough for the stored code not to be found and for the dialog to
// ask.
TEST_F(CameraLinkTest, ARememberedCodeGoesOnlyToTheHostItWasRememberedAt) {
    FoundStation remembered = stationRecord();
    remembered.stationId = QStringLiteral("palco-1");
    await(desk.container().read(knownStationsProvider)->remember(remembered, "1234"));
    FoundStation elsewhere = remembered;
    elsewhere.host = QStringLiteral("127.0.0.2");
    EXPECT_FALSE(desk.container().read(knownStationsProvider)->find(elsewhere)) << "the station id is public";
    auto* dialog = new CameraDialog(desk.container(), &host);
    dialog->show();
    dialog->connectTo(elsewhere);
    ASSERT_TRUE(runUntil([&] { return openPrompt() != nullptr; })) << "another host is asked for its code";
    openPrompt()->reject();
    // Lets the dialog finish handling the cancelled prompt before the link is checked and the
    // dialog deleted.
    drainEvents();
    EXPECT_FALSE(link()->connected());
    delete dialog;
}

TEST_F(CameraLinkTest, TheDialogKeepsItsRowsWhileLiveFramesArrive) {
    linkCamera();
    ASSERT_TRUE(runUntil([&] { return camera->isStreaming(); }));
    auto* dialog = new CameraDialog(desk.container(), &host);
    dialog->show();
    // A QPointer turns null when its object is destroyed, so it reveals a rebuilt row even if a
    // new button has taken the old one's place.
    const QPointer<QPushButton> off = dialog->disconnectButton();
    ASSERT_TRUE(off);
    // A button replaced between a press and its release never sees the click.
    for (quint64 count = link()->frameCount() + 1; count <= 3; ++count) {
        // The station drops frames that come within its interval: offered until one goes through.
        ASSERT_TRUE(runUntil([&] {
            // Each poll offers another frame until the count has risen. The comparison is "at
            // least", because more than one frame may get through between two polls.
            camera->push(generatedFrame(640, 480, false));
            return link()->frameCount() >= count;
        }));
        // Gives a rebuild that was put off to the event loop the chance to happen before the
        // button is checked.
        QTest::qWait(20);
    }
    ASSERT_TRUE(off) << "the rows were built again for a live frame";
    // The old button being alive is not enough: it must also still be the one the dialog presents.
    EXPECT_EQ(dialog->disconnectButton(), off.data());
    QTest::mouseClick(off, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !link()->connected(); }));
    ASSERT_TRUE(runUntil([&] { return dialog->disconnectButton() == nullptr; })) << "the rows follow the link";
    delete dialog;
}

TEST_F(CameraLinkTest, AutoMapPutsTheOutputModeBack) {
    OutputModeNotifier& mode = desk.container().notifier(outputModeProvider);

    // No camera linked: no photo, and the outputs return to what they showed.
    mode.set(OutputMode::blackout);
    std::vector<OutputMode> seen;
    // Listening starts after blackout is set, so the list holds only the changes made by autoMap:
    // the test pattern, then blackout again.
    auto watch = desk.container().listen(outputModeProvider, [&](OutputMode m) { seen.push_back(m); });
    await(cameraActions::autoMap(desk.container(), &host, 50ms));
    EXPECT_EQ(seen, (std::vector<OutputMode>{OutputMode::testPattern, OutputMode::blackout}));
    ASSERT_EQ(messages, QStringList{"The camera did not return a photo."});
    messages.clear();

    // Linked: the photo of the pattern becomes the reference through the rectangle found.
    linkCamera();
    camera->still = patternPhoto();
    await(cameraActions::autoMap(desk.container(), &host, 50ms));
    // The mode is put back after a successful run too, not only when no photo came.
    EXPECT_EQ(mode.state(), OutputMode::blackout);
    ASSERT_TRUE(photo());
    EXPECT_TRUE(photo()->path.endsWith("-camera.jpg"));
    EXPECT_DOUBLE_EQ(photo()->opacity, 0.5);
    // Corners are fractions of the photo: 200 / 800 = 0.25 for the left edge and 450 / 600 = 0.75
    // for the bottom. The tolerance of 0.02 is 16 pixels across and 12 down.
    EXPECT_NEAR(photo()->quad[0].x(), 0.25, 0.02);
    EXPECT_NEAR(photo()->quad[2].y(), 0.75, 0.02);
    EXPECT_EQ(messages, QStringList{"Projection found: the camera is now aligned with the canvas."});
    // A successful run also switches the live reference on.
    EXPECT_TRUE(desk.container().read(liveReferenceProvider));
}

TEST_F(CameraLinkTest, ThePanelFollowsTheLinkAndItsGestures) {
    host.resize(1440, 900);
    auto* panel = new CameraPanel(desk.container(), &host);
    host.show();
    drainEvents();
    EXPECT_FALSE(panel->isVisible()) << "nothing is linked";

    linkCamera();
    ASSERT_TRUE(runUntil([&] { return panel->isVisible(); }));
    // Pinned bottom right: 1440 − 16 − 280 = 1144 across, and the lower edge at 664, which is 236
    // above the bottom of the host. Of the height of 250, 40 is not picture; the other 210 is 4:3
    // for a width of 280, used until a frame gives the real shape.
    EXPECT_EQ(panel->geometry(), QRect(1144, 414, 280, 250));
    EXPECT_EQ(panel->nameLabel()->fullText(), "Palco");
    EXPECT_EQ(panel->pinButton()->toolTip(), "Unpin (drag freely)");

    // A click on the picture enlarges it; the first 16:9 frame sets the aspect.
    ASSERT_TRUE(camera->push(generatedFrame(1280, 720, true)));
    ASSERT_TRUE(runUntil([&] { return link()->frameCount() == 1; }));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 80));
    // Enlarged, a 16:9 picture 560 wide is 315 high, plus 40 gives 355. The pinned edges stay put:
    // 1424 − 560 = 864 and 664 − 355 = 309.
    EXPECT_EQ(panel->geometry(), QRect(864, 309, 560, 355));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 80));
    // Back to small, 280 × 9 / 16 + 40 = 197.5 high. Widget geometry holds whole pixels only, so
    // the exact placement is compared instead.
    EXPECT_EQ(panel->placement(), QRectF(1144, 466.5, 280, 197.5));

    // Dragging frees it where it was dropped; the pin then snaps it to the nearest corner.
    const QPointF before = panel->placement().topLeft();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(50, 50));
    // The move is built by hand so that it carries the left button as held, which is what makes it
    // a drag. Local and global positions are shifted by the same amount.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50) + QPointF(-900, -400), panel->mapToGlobal(QPointF(50, 50)) + QPointF(-900, -400),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(50, 50) + QPoint(-900, -400));
    // Dropped at (1144 − 900, 466.5 − 400) = (244, 66.5). The corner nearest to that on a 1440 ×
    // 900 host is the top left, where pinning then puts the panel at (16, 72).
    EXPECT_EQ(desk.container().read(cameraPanelProvider).offset, before + QPointF(-900, -400));
    EXPECT_EQ(panel->placement().topLeft(), before + QPointF(-900, -400));
    EXPECT_EQ(panel->pinButton()->toolTip(), "Pin to corner");
    panel->pinButton()->click();
    EXPECT_EQ(desk.container().read(cameraPanelProvider).corner, QPoint(-1, -1));
    EXPECT_EQ(panel->pos(), QPoint(16, 72));

    panel->liveButton()->click();
    EXPECT_TRUE(desk.container().read(liveReferenceProvider));
    EXPECT_TRUE(panel->liveButton()->isChecked());
    // Hiding does not end the link, so show() brings the panel straight back. Ending the link
    // makes it disappear as well.
    panel->hideButton()->click();
    EXPECT_FALSE(panel->isVisible());
    desk.container().notifier(cameraPanelProvider).show();
    EXPECT_TRUE(panel->isVisible());
    await(link()->disconnectCamera());
    EXPECT_FALSE(panel->isVisible());
}

// Lists one camera device for the dialog's pictures (no DNS-SD daemon runs in tests).
class OneCameraListed : public DnsSd {
public:
    explicit OneCameraListed(quint16 port) : port_(port) {}
    std::unique_ptr<DnsSdAnnouncement> announce(const ServiceRecord&, std::function<void(const QString&)>) override {
        throw DnsSdError("no announcements here");
    }
    // Only the camera service type gets a result; a browse for another type finds nothing. The
    // result is delivered from the event loop, after browse has returned, so the handlers and the
    // port are copied into the callback.
    std::unique_ptr<DnsSdBrowse> browse(const QString& type, DnsSdBrowseHandlers handlers) override {
        if (type == ::brivon::station::cameraServiceType)
            QTimer::singleShot(0, [handlers, port = port_] {
                handlers.resolved({.instanceName = "Brivon · Phone on the tripod at the back of the hall",
                                   .addresses = {"127.0.0.1"},
                                   .port = port,
                                   .txt = {{"cam", "1"}}});
            });
        return std::make_unique<DnsSdBrowse>();
    }

private:
    quint16 port_;
};

// With BRIVON_SCREENSHOTS set to a folder: the panel on pages of the editor's sizes, and the
// dialog, for a person to look at.
TEST_F(CameraLinkTest, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SCREENSHOTS names no folder";
    // A second desk-side engine whose DNS-SD lists the station. The fixture's desk has no such
    // override, which is why it can supply the picture of a dialog still searching.
    SyncEngine phone({fastLink(), dnsSdProvider.overrideWithValue(std::shared_ptr<DnsSd>(
                                      std::make_shared<OneCameraListed>(station.server()->port())))});
    buildBrivonTheme().applyTo(host);
    host.setAutoFillBackground(true);
    auto* panel = new CameraPanel(phone.container(), &host);
    auto* dialog = new CameraDialog(phone.container(), &host);
    dialog->show();
    ASSERT_TRUE(runUntil([&] { return !dialog->devices().empty(); }));
    drainEvents();
    dialog->grab().save(folder + "/camera-dialog.png");
    // A wrong code, then the second prompt is pictured and cancelled.
    dialog->connectTo(dialog->devices().front());
    ASSERT_TRUE(runUntil([&] { return openPrompt() != nullptr; }));
    QTest::keyClicks(openPrompt()->field(), "9999");
    ASSERT_TRUE(runUntil([&] { return openPrompt() != nullptr; }));
    drainEvents();
    openPrompt()->grab().save(folder + "/camera-dialog-retry.png");
    openPrompt()->reject();
    ASSERT_TRUE(runUntil([&] { return dialog->errorLabel()->isVisible(); }));
    drainEvents();
    dialog->grab().save(folder + "/camera-dialog-error.png");
    delete dialog;

    ASSERT_EQ(await(phone.container().read(cameraLinkProvider)->connectCamera(stationRecord(), "1234")), std::nullopt);
    // The phone engine is linked by now and the desk is not, so the same dialog yields both
    // pictures. Each dialog is destroyed at the end of its round, before the host that is its
    // parent.
    for (SyncEngine* engine : {&phone, &desk}) {
        CameraDialog linked(engine->container(), &host);
        linked.show();
        drainEvents();
        linked.grab().save(folder + (engine == &desk ? "/camera-dialog-searching.png" : "/camera-dialog-linked.png"));
    }
    // No frame has been pushed yet, so these show the panel linked but without a picture, at three
    // host sizes.
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 800), QSize(1000, 560)}) {
        host.resize(size);
        host.show();
        drainEvents();
        host.grab().save(folder + QStringLiteral("/camera-panel-connecting-%1x%2.png").arg(size.width()).arg(size.height()));
    }
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(frame.rect(), QColor(30, 40, 60));
    painter.fillRect(QRect(320, 180, 640, 360), Qt::white);
    // Painting must end before the image is encoded. The white rectangle again covers the middle
    // half, 320 / 1280 = 0.25 to 0.75, so the auto-map run below has a projection to look for.
    painter.end();
    camera->still = jpegBytes(frame, testJpegQuality);
    ASSERT_TRUE(runUntil([&] { return camera->isStreaming(); }));
    ASSERT_TRUE(camera->push(generatedFrame(1280, 720, true)));
    ASSERT_TRUE(runUntil([&] { return phone.container().read(cameraLinkProvider)->frameCount() == 1; }));
    host.resize(1280, 800);
    drainEvents();
    host.grab().save(folder + "/camera-panel-1280x800.png");
    phone.container().notifier(cameraPanelProvider).setLarge(true);
    phone.container().notifier(liveReferenceProvider).set(true);
    drainEvents();
    host.grab().save(folder + "/camera-panel-large-1280x800.png");
    // Starts the run and returns, so the panel can be pictured while it is working. The run is
    // then waited out, so that it is not still going when the phone engine is destroyed at the end
    // of the test.
    panel->startAutoMap();
    drainEvents();
    panel->grab().save(folder + "/camera-panel-automap.png");
    ASSERT_TRUE(runUntil([&] { return !panel->autoMapRunning(); }));
}

TEST(CameraPanelGeometryTest, PositionAndSize) {
    namespace geometry = cameraPanelGeometry;
    const QSizeF screen(1440, 900);
    struct Case {
        const char* name;
        CameraPanelState state;
        QSize frame;
        QSizeF screen;
        QRectF expected;
    };
    // Fields left out keep their defaults: small and pinned bottom right. An offset takes the
    // place of the corner and is kept on the screen: 1440 − 280 = 1160 and 900 − 250 = 650 at
    // most, 0 at least. Where the screen is too small the lower bound wins: pinned on 800 × 300, x
    // is 800 − 16 − 280 = 504 and y would be 300 − 236 − 250 = −186, so it becomes 0.
    const std::vector<Case> cases = {
        {"small, bottom right, no frame yet", {}, {}, screen, {1144, 414, 280, 250}},
        {"top left", {.corner = {-1, -1}}, {}, screen, {16, 72, 280, 250}},
        {"large 16:9 at the top right", {.corner = {1, -1}, .large = true}, {1280, 720}, screen, {864, 72, 560, 355}},
        {"bottom left", {.corner = {-1, 1}}, {}, screen, {16, 414, 280, 250}},
        {"free", {.offset = QPointF(300, 200)}, {}, screen, {300, 200, 280, 250}},
        {"free beyond the bottom right is kept inside", {.offset = QPointF(2000, 2000)}, {}, screen, {1160, 650, 280, 250}},
        {"free beyond the top left", {.offset = QPointF(-40, -10)}, {}, screen, {0, 0, 280, 250}},
        {"screen smaller than the panel", {}, {}, QSizeF(200, 100), {0, 0, 280, 250}},
        {"pinned low on a short screen", {}, {}, QSizeF(800, 300), {504, 0, 280, 250}},
    };
    for (const Case& c : cases) EXPECT_EQ(geometry::rect(c.state, c.frame, c.screen), c.expected) << c.name;

    // A corner is a pair of signs, −1 for left or top and 1 for right or bottom. On this screen
    // the halves meet at x 720 and y 450; a panel at (900, 100) is wholly right of the first and
    // above the second, giving (1, −1).
    EXPECT_EQ(geometry::nearestCorner({100, 100, 280, 250}, screen), QPoint(-1, -1));
    EXPECT_EQ(geometry::nearestCorner({900, 100, 280, 250}, screen), QPoint(1, -1));
    EXPECT_EQ(geometry::nearestCorner({100, 500, 280, 250}, screen), QPoint(-1, 1));
    EXPECT_EQ(geometry::nearestCorner({1000, 600, 280, 250}, screen), QPoint(1, 1));
}

TEST(CameraPanelStateTest, PinAndMoveAndVisibility) {
    state::Container container;
    CameraPanelNotifier& panel = container.notifier(cameraPanelProvider);
    // The notifier's calls return the state they produce, so each step can be checked without
    // reading the provider again.
    EXPECT_EQ(panel.moveTo({10, 20}).offset, QPointF(10, 20));
    EXPECT_TRUE(panel.setLarge(true).large);
    // Pinning reduces the argument to its signs, (−3, 5) to (−1, 1), and drops the free offset
    // left by moveTo. An offset that stayed would still take precedence over the corner.
    const CameraPanelState pinned = panel.pin({-3, 5});
    EXPECT_EQ(pinned.corner, QPoint(-1, 1));
    EXPECT_FALSE(pinned.offset);
    EXPECT_FALSE(panel.hide().visible);
    EXPECT_TRUE(panel.toggle().visible);
    EXPECT_TRUE(container.read(cameraPanelProvider).large) << "size survives hiding";
}

TEST(CameraJpegDecodeTest, OnlyJpegsWithinThePixelLimit) {
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray jpeg = jpegBytes(small, testJpegQuality);
    // The same picture whose header claims 20000 × 20000 pixels (400 megapixels).
    QByteArray huge = jpeg;
    // FF C0 starts the baseline frame header: two bytes of marker, two of length and one of
    // precision, then height at offset 5 and width at offset 7, high byte first. 4E 20 is 20000.
    // The picture data that follows is still that of 64 × 48 pixels.
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    // indexOf returns −1 when the marker is absent, and the writes below would then change the
    // wrong bytes.
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0x4E);
    huge[sof + 6] = char(0x20);
    huge[sof + 7] = char(0x4E);
    huge[sof + 8] = char(0x20);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A valid PNG of the same small picture, so its refusal comes from the format and not from
    // damage or size.
    small.save(&buffer, "PNG");

    EXPECT_EQ(decodeCameraJpeg(jpeg, StationCameraLink::maxPicturePixels).size(), QSize(64, 48));
    EXPECT_TRUE(decodeCameraJpeg(huge, StationCameraLink::maxPicturePixels).isNull());
    EXPECT_TRUE(decodeCameraJpeg(png, StationCameraLink::maxPicturePixels).isNull());
    EXPECT_TRUE(decodeCameraJpeg("\xFF\xD8 garbage", StationCameraLink::maxPicturePixels).isNull());
    // The picture has 64 × 48 = 3072 pixels and the limit here is 3071. The same bytes are
    // accepted above under the larger limit, so the limit passed in decides.
    EXPECT_TRUE(decodeCameraJpeg(jpeg, 64 * 48 - 1).isNull());
}

}  // namespace
}  // namespace brivon::testing
