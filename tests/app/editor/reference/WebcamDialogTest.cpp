/*
 * Drives the webcam dialog without needing a camera: the tests hand a ready picture to
 * takeStill(), which follows the path of a capture from there on. Saving finishes through the
 * event loop, so the tests wait with runUntil() before they look at the result. They also follow
 * the temporary folder, which has to outlive the dialog while a still is held and vanish in the
 * other cases.
 */
#include "PanelsTestSupport.h"
#include "ReferenceTestSupport.h"

#include "editor/webcam/WebcamDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaDevices>
#include <QPushButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

class Webcam : public PanelFixture {
protected:
    std::unique_ptr<WebcamDialog> open() {
        auto dialog = std::make_unique<WebcamDialog>(&host);
        dialog->show();
        drainEvents();
        return dialog;
    }
    const QImage picture = photoWithRect({320, 180}, QRect(80, 45, 160, 90));
};

}  // namespace

TEST_F(Webcam, WithoutACameraItSaysSoAndCannotCapture) {
    // The expectations hold only without a video input, so a machine that has one skips the test.
    if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    const auto dialog = open();
    EXPECT_EQ(dialog->placeholderText(), "No camera found.");
    EXPECT_FALSE(dialog->captureButton()->isEnabled());
    EXPECT_EQ(dialog->cameraBox(), nullptr);
    // Called directly, past the disabled button: it must not leave the dialog busy.
    dialog->capture();
    EXPECT_FALSE(dialog->busy());
}

TEST_F(Webcam, TheStillGoesToAPrivateFolderThatLivesAsLongAsItsHolder) {
    auto dialog = open();
    const QString folder = dialog->folderPath();
    ASSERT_FALSE(folder.isEmpty());
    // Masks out the group and other bits for reading and writing; an empty result means none of
    // them is set.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions()) << "only the user reaches the folder";
    dialog->takeStill(picture);
    EXPECT_TRUE(dialog->busy());
    ASSERT_TRUE(runUntil([&] { return dialog->result() == QDialog::Accepted; }));
    // This copy keeps the folder alive once the dialog is gone.
    std::optional<WebcamStill> still = dialog->still();
    ASSERT_TRUE(still);
    const QFileInfo file(still->path);
    EXPECT_EQ(file.absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(file.fileName().startsWith("webcam-") && file.fileName().endsWith(".jpg")) << still->path.toStdString();
    EXPECT_EQ(QImageReader(still->path).size(), picture.size());
    // Imported or not, once nobody holds the still its folder goes.
    dialog.reset();
    ASSERT_TRUE(QFileInfo::exists(still->path));
    // The last holder lets go here, and the folder is removed at once, without a turn of the event
    // loop.
    still.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(Webcam, ACaptureThatEndsAfterTheDialogClosedDeletesItsFile) {
    auto dialog = open();
    const QString folder = dialog->folderPath();
    dialog->takeStill(picture);
    // Closed and destroyed without waiting for the still, so whatever finishes later has no dialog
    // to report to and must clean up the folder by itself.
    dialog->reject();
    dialog.reset();
    ASSERT_TRUE(runUntil([&] { return !QFileInfo::exists(folder); }));
}

TEST_F(Webcam, AStillWithoutBytesIsAnErrorAndTheDialogStaysOpen) {
    const auto dialog = open();
    // A null image stands for a capture that brought no picture; the failure ends the busy state
    // without accepting the dialog.
    dialog->takeStill(QImage());
    ASSERT_TRUE(runUntil([&] { return !dialog->busy(); }));
    EXPECT_TRUE(dialog->errorText().contains("sem imagem")) << dialog->errorText().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->still());
    // The failed still must leave no partial file behind.
    EXPECT_TRUE(QDir(dialog->folderPath()).isEmpty());
}
