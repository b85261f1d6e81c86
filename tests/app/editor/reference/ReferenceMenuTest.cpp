/*
 * Exercises the reference photo menu and its button against a container whose network camera is an
 * object the test controls. A typical test sets up the scene, project or camera link, picks a menu
 * item by its value string and reads the outcome from the scene, the messages or the recorded
 * analytics. Dialogs opened by an item are answered by handlers, which have to be registered
 * before the item is chosen. The list of items depends on whether the edited output has a photo
 * and whether a camera is linked.
 */
#include "PickerTestSupport.h"
#include "ReferenceTestSupport.h"

#include "show/DerivedScenes.h"
#include "editor/camera/CameraDialog.h"
#include "editor/reference/LiveReference.h"
#include "editor/reference/QuadPickerArea.h"
#include "editor/reference/ReferenceButton.h"
#include "editor/reference/QuadPickerDialog.h"
#include "editor/reference/ReferenceMenu.h"
#include "editor/reference/ReferenceOpacityRow.h"
#include "net/CameraLink.h"
#include "net/CameraPanelNotifier.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"

#include <QPushButton>
#include <QSlider>
#include <QWidgetAction>

using namespace brivon;
using namespace brivon::testing;

namespace {

// A linked station camera whose snapshot the test decides.
class LinkedCamera : public CameraLink {
public:
    bool connected() const override { return linked; }
    QImage frame() const override { return {}; }
    quint64 frameCount() const override { return 0; }
    QString stationName() const override { return QStringLiteral("Stage"); }
    // Notes the folder it was asked for and answers with a finished future. An empty shot plays a
    // camera that returned no photo.
    QFuture<std::optional<QString>> snapshot(const QString& folder) override {
        folders << folder;
        return QtFuture::makeReadyFuture(shot);
    }
    // Flips the flag and emits nothing; a test whose listeners must notice a change of the link
    // emits changed itself.
    QFuture<void> disconnectCamera() override {
        linked = false;
        return QtFuture::makeReadyFuture();
    }

    bool linked = true;
    std::optional<QString> shot;
    QStringList folders;
};

// Made before the container that reads it.
struct WithCamera {
    std::shared_ptr<LinkedCamera> camera = std::make_shared<LinkedCamera>();
};

// WithCamera has to stay first: C++ constructs base classes in the order listed, and the camera
// must exist when its pointer goes into the override for MediaFixture's container. Swapped, the
// override would read a shared_ptr that is not constructed yet.
class ReferenceMenuTest : protected WithCamera, public MediaFixture {
protected:
    ReferenceMenuTest() : MediaFixture({cameraLinkProvider.overrideWithValue(std::shared_ptr<CameraLink>(camera))}) {
        menu = new ReferenceMenu(container, &host);
        // The camera's own default is linked, so this puts the tests into the unlinked state;
        // those that need the link set it themselves.
        camera->linked = false;
    }

    // Reads the scene afresh and returns a copy, so a call after an edit sees the new values. It
    // looks at the first output, which must exist.
    std::optional<ReferencePhoto> photo() { return container.read(editorSceneProvider)->outputs.front()->reference; }
    // A media-relative photo with a white quarter in its middle, as the edited output's photo.
    void givePhoto() {
        QDir(root.path()).mkpath("library");
        ASSERT_TRUE(photoWithRect({640, 480}, QRect(160, 120, 320, 240)).save(root.filePath("library/quarter.png")));
        controller().setReference(ReferencePhoto{.path = QStringLiteral("library/quarter.png")});
    }
    QStringList titles() {
        QStringList found;
        // Rows that are not a ListRow are left out, so this list can be shorter than values() and
        // its positions need not match.
        for (const QString& value : menu->values())
            if (auto* row = qobject_cast<ListRow*>(menu->item(value)->defaultWidget())) found << row->accessibleName();
        return found;
    }

    ReferenceMenu* menu;
};

}  // namespace

TEST_F(ReferenceMenuTest, TheItemsFollowTheEditedOutputsPhoto) {
    menu->rebuild();
    EXPECT_EQ(menu->values(), QStringList({"camera", "file", "netcam"}));
    EXPECT_EQ(titles(), QStringList({"Take a photo of the surface", "Choose photo…", "Network camera…"}));
    EXPECT_TRUE(menu->item("netcam")->isEnabled());

    givePhoto();
    menu->rebuild();
    EXPECT_EQ(menu->values(), QStringList({"camera", "file", "netcam", "calibrate", "detect", "ref-op", "remove"}));
    QWidgetAction* opacity = menu->item("ref-op");
    ASSERT_TRUE(opacity);
    EXPECT_TRUE(qobject_cast<ReferenceOpacityRow*>(opacity->defaultWidget()));
    // values() includes ref-op, so the slider row is held to the same height as the plain rows.
    for (const QString& value : menu->values())
        EXPECT_EQ(menu->item(value)->defaultWidget()->height(), 48) << value.toStdString();
}

TEST_F(ReferenceMenuTest, NetworkCameraOpensTheCameraDialog) {
    showHost();
    QString title;
    // The title is checked straight after choose, so the dialog has to open and close within that
    // call; reject is what ends it.
    whenOpen<CameraDialog>([&](CameraDialog* dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    menu->choose("netcam");
    EXPECT_EQ(title, "Cameras on the network");
}

TEST_F(ReferenceMenuTest, OneOpacityDragIsOneUndoStep) {
    givePhoto();
    menu->rebuild();
    auto* row = qobject_cast<ReferenceOpacityRow*>(menu->item("ref-op")->defaultWidget());
    ASSERT_TRUE(row);
    const ScenePtr start = scene();
    // The slider counts in thousandths, so 600 means opacity 0.6. The moves to 300 and 600 are 100
    // ms apart on the test clock and merge into one undo step; the move to 900 comes 400 ms later
    // and starts a second.
    row->slider()->setValue(300);
    clock->advance(std::chrono::milliseconds(100));
    row->slider()->setValue(600);
    EXPECT_DOUBLE_EQ(photo()->opacity, 0.6);
    const ScenePtr dragged = scene();
    clock->advance(std::chrono::milliseconds(400));
    row->slider()->setValue(900);
    EXPECT_DOUBLE_EQ(photo()->opacity, 0.9);
    EXPECT_EQ(photo()->path, "library/quarter.png");
    const ScenePtr last = scene();
    // The first undo goes from 0.9 back to 0.6. The second skips 0.3 and lands on the scene before
    // the drag, so two redos are enough to return to 0.9.
    controller().undo();
    EXPECT_EQ(scene(), dragged);
    controller().undo();
    EXPECT_EQ(scene(), start) << "the first two changes are one step";
    controller().redo();
    controller().redo();
    EXPECT_EQ(scene(), last);
}

TEST_F(ReferenceMenuTest, RemovingThePhotoLeavesTheLiveSwitch) {
    givePhoto();
    // The live switch is kept in its own provider and not in the scene, so removing the photo must
    // not reset it.
    container.notifier(liveReferenceProvider).set(true);
    menu->rebuild();
    menu->choose("remove");
    EXPECT_FALSE(photo());
    EXPECT_TRUE(container.read(liveReferenceProvider));
}

TEST_F(ReferenceMenuTest, WithoutAProjectNoPhotoIsAsked) {
    menu->rebuild();
    const ScenePtr before = scene();
    menu->choose("file");
    // Runs whatever the choice may have queued, so that a late change would show up in the
    // comparison below.
    drainEvents();
    EXPECT_EQ(scene(), before);
    // The choice is counted even though it goes no further without a project.
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "photo.reference");
    EXPECT_EQ(analytics->events[0].properties.value("camera"), QVariant(false));
}

TEST_F(ReferenceMenuTest, AChosenFileBecomesAnUncalibratedPhotoAndOpensTheCalibration) {
    // The file item needs an open project to get as far as the file dialog, so one is created and
    // opened first.
    const ProjectPtr project = await(container.read(projectStoreProvider)->create("Show"));
    await(container.notifier(currentProjectProvider).open(project->id));
    showHost();
    const QString source = root.filePath("outside/Wall.PNG");
    writePicture(source);
    QString filter;
    onNextPopup([&](QWidget* open) {
        auto* dialog = qobject_cast<QFileDialog*>(open);
        ASSERT_TRUE(dialog);
        filter = dialog->nameFilters().join(";;");
        dialog->selectFile(source);
        // QFileDialog::accept is protected; calling it by name through the meta-object system gets
        // round that.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    bool calibrationOpened = false;
    whenOpen<QuadPickerDialog>([&](QuadPickerDialog* picker) {
        calibrationOpened = true;
        picker->reject();
    });
    menu->choose("file");
    ASSERT_TRUE(runUntil([&] { return calibrationOpened; }));
    EXPECT_EQ(filter, "Images (*.jpg *.JPG *.jpeg *.JPEG *.png *.PNG *.heic *.HEIC *.webp *.WEBP)");
    ASSERT_TRUE(photo());
    EXPECT_TRUE(photo()->path.startsWith("library/")) << photo()->path.toStdString();
    EXPECT_DOUBLE_EQ(photo()->opacity, 0.5);
    // Cancelling the picker keeps the photo in the scene, with the quad that a fresh
    // ReferencePhoto has.
    expectQuadNear(photo()->quad, ReferencePhoto{}.quad, "uncalibrated");
    EXPECT_TRUE(QFileInfo::exists(source)) << "the source stays where it was";
}

TEST_F(ReferenceMenuTest, CalibrationStoresTheAppliedQuad) {
    givePhoto();
    showHost();
    const Quad picked{QPointF(0.1, 0.2), QPointF(0.8, 0.1), QPointF(0.9, 0.9), QPointF(0.2, 0.7)};
    whenOpen<QuadPickerDialog>([&](QuadPickerDialog* picker) {
        // Setting the quad on the area replaces dragging the four handles; Apply then reads it
        // from there.
        picker->area()->setQuad(picked);
        click(picker->applyButton());
    });
    // Taken after givePhoto, so the single undo below must take back the calibration and leave the
    // photo in place.
    const ScenePtr before = scene();
    menu->choose("calibrate");
    expectQuadNear(photo()->quad, picked, "calibrated");
    controller().undo();
    EXPECT_EQ(scene(), before);
}

TEST_F(ReferenceMenuTest, DetectionSnapsTheSelectedLayerOrSaysWhyNot) {
    showHost();
    loadLayers({colourLayer("a")->copyWith({.name = QStringLiteral("Wall")})});
    givePhoto();
    // The selection goes by the layer's id, a, while the messages name it Wall.
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    menu->choose("detect");
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    // Taking the message out empties the list again; otherwise the next runUntil would end at once
    // on the old text.
    EXPECT_EQ(messages.takeFirst(), "Vertices of \"Wall\" snapped to the surface.");
    // The unit square calibration takes the photo's bright quarter as it is.
    EXPECT_TRUE(nearPoints(layer("a")->corners(), {{0.25, 0.25}, {239 / 320.0, 0.25}, {239 / 320.0, 179 / 240.0}, {0.25, 179 / 240.0}}));

    controller().setLocked("a", true);
    // Taken after setLocked, which changes the scene itself, so that the comparison covers the
    // detection alone.
    const ScenePtr locked = scene();
    menu->choose("detect");
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.takeFirst(), "\"Wall\" is locked; its vertices were not moved.");
    EXPECT_EQ(scene(), locked);

    // A photo that is no longer there: the failure is told and nothing changes.
    QFile::remove(root.filePath("library/quarter.png"));
    // The layer is still locked here, yet the message is about the photo: a failed detection is
    // reported ahead of the lock.
    menu->choose("detect");
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    EXPECT_TRUE(messages.takeFirst().startsWith("Could not detect the surface: "));
    EXPECT_EQ(scene(), locked);
}

TEST_F(ReferenceMenuTest, ALinkedCameraAddsItsItems) {
    camera->linked = true;
    menu->rebuild();
    EXPECT_EQ(menu->values(), QStringList({"camera", "file", "netcam", "panel", "netphoto", "live", "netcam-off"}));
    EXPECT_EQ(titles().mid(2), QStringList({"Camera: Stage", "Hide camera window", "Photo from the network camera",
                                            "Live camera view", "Disconnect camera"}));
    EXPECT_FALSE(menu->item("live")->isEnabled()) << "no photo to stand in for";
    // The panel starts out visible, which is why the item reads "Hide camera window"; choosing it
    // switches the panel off.
    menu->choose("panel");
    EXPECT_FALSE(container.read(cameraPanelProvider).visible);

    // No photo from the camera: it is said, nothing changes.
    const ScenePtr before = scene();
    menu->choose("netphoto");
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.takeFirst(), "The camera did not return a photo.");
    EXPECT_EQ(camera->folders, QStringList({"library"})) << "no project is open";
    EXPECT_EQ(scene(), before);

    // A new photo keeps the calibrated quad, at half opacity, and opens no calibration.
    givePhoto();
    const Quad calibrated{QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.8), QPointF(0.1, 0.8)};
    // Opacity 0.8 and a quad other than the default make the two outcomes distinguishable: the new
    // photo must reset the opacity to 0.5 but keep this quad.
    controller().setReference(ReferencePhoto{.path = "library/quarter.png", .opacity = 0.8, .quad = calibrated});
    camera->shot = QStringLiteral("library/shot-camera.jpg");
    menu->rebuild();
    EXPECT_TRUE(menu->item("live")->isEnabled());
    menu->choose("netphoto");
    // photo() is tested before it is dereferenced, because reading through an empty optional is
    // undefined.
    ASSERT_TRUE(runUntil([&] { return photo() && photo()->path == "library/shot-camera.jpg"; }));
    EXPECT_DOUBLE_EQ(photo()->opacity, 0.5);
    expectQuadNear(photo()->quad, calibrated, "kept");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    menu->choose("live");
    EXPECT_TRUE(container.read(liveReferenceProvider));
    // Disconnecting also ends the live view, which was switched on just above and has no source
    // without the camera.
    menu->choose("netcam-off");
    EXPECT_FALSE(container.read(liveReferenceProvider));
    EXPECT_FALSE(camera->linked);
}

TEST_F(ReferenceMenuTest, TheButtonsIconFollowsThePhotoAndTheCamera) {
    ReferenceButton button(container, &host);
    EXPECT_EQ(button.toolTip(), "Reference photo (camera)");
    const auto colourOf = [&] { return button.icon().pixmap(20).toImage(); };
    // Compares fully opaque pixels only, since the smoothed edges of an icon blend its colour with
    // transparency. The alpha byte is masked off on both sides.
    const auto hasColour = [](const QImage& image, QRgb colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255 && (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
    };
    EXPECT_TRUE(hasColour(colourOf(), 0xFFFFFFFF));
    givePhoto();
    EXPECT_TRUE(hasColour(colourOf(), ReferenceMenu::photoColour));
    camera->linked = true;
    // linked is a plain field, so the button learns of the new state only through this signal.
    emit camera->changed();
    // The photo is still set at this point, so the camera's colour takes precedence over the
    // photo's.
    EXPECT_TRUE(hasColour(colourOf(), ReferenceMenu::connectedColour));
    EXPECT_EQ(button.menu(), button.referenceMenu());
}
