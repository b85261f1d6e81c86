/*
 * Shows a live camera preview and ends with one still written to a temporary folder. chooseCamera
 * attaches a camera to the session, the image capture reports when it is ready, and capture asks
 * it for a picture. The picture goes through takeStill to a background write, whose success
 * accepts the dialog. The flags ready_, busy_ and closed_ carry this state between the callbacks,
 * and refresh derives the widgets from them.
 */
#include "WebcamDialog.h"

#include "widgets/DialogButtons.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"
#include "widgets/WheelOnlyWithFocus.h"
#include "l10n/AppLocalizations.h"
#include "media/BackgroundTask.h"
#include "media/FileOps.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QCamera>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMediaDevices>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace brivon {

namespace {

constexpr int webcamBoxRadius = 12;
constexpr int webcamContentWidth = WebcamDialog::dialogWidth - 48;
// Keeps the box at 16:9, in whole pixels.
constexpr int webcamBoxHeight = webcamContentWidth * 9 / 16;

// A device without a description is listed by its id, so no entry is blank.
QString cameraName(const QCameraDevice& device) {
    return device.description().isEmpty() ? QString::fromUtf8(device.id()) : device.description();
}

}  // namespace

WebcamDialog::WebcamDialog(QWidget* parent)
    : QDialog(parent), cameras_(QMediaDevices::videoInputs()), folder_(WebcamStill::makeFolder()) {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->referenceTakePhoto());
    setModal(true);
    setFixedWidth(dialogWidth);

    QVBoxLayout* layout = beginDialogColumn(*this, l10n->referenceTakePhoto(), 0);
    layout->addSpacing(12);

    // With a single camera there is nothing to choose, so cameraBox_ stays null and refresh tests
    // for it.
    if (cameras_.size() > 1) {
        cameraBox_ = new QComboBox(this);
        WheelOnlyWithFocus::install(cameraBox_);
        for (const QCameraDevice& device : cameras_) cameraBox_->addItem(cameraName(device));
        cameraBox_->setAccessibleName(l10n->referenceTakePhoto());
        // activated is sent for a user's choice only, so the setCurrentIndex in refresh does not
        // come back here.
        connect(cameraBox_, &QComboBox::activated, this, &WebcamDialog::chooseCamera);
        layout->addWidget(cameraBox_);
    }
    layout->addSpacing(8);

    auto* box = new QFrame(this);
    box->setFixedSize(webcamContentWidth, webcamBoxHeight);
    box->setStyleSheet(QStringLiteral("QFrame { background-color: #000000; border-radius: %1px; }").arg(webcamBoxRadius));
    boxPages_ = new QStackedLayout(box);
    placeholder_ = new QLabel(box);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); background: transparent;"));
    preview_ = new QVideoWidget(box);
    preview_->setAspectRatioMode(Qt::KeepAspectRatio);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, webcamContentWidth, webcamBoxHeight), webcamBoxRadius, webcamBoxRadius);
    // The frame's rounded style does not clip its children, so the video widget gets a mask of the
    // same shape.
    preview_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    boxPages_->addWidget(placeholder_);
    boxPages_->addWidget(preview_);
    layout->addWidget(box);

    errorLabel_ = new QLabel(this);
    errorLabel_->setProperty("textStyle", QStringLiteral("error"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(errorLabel_);
    layout->addSpacing(8);
    auto* hint = new QLabel(l10n->webcamHint(), this);
    hint->setProperty("textStyle", QStringLiteral("caption"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addSpacing(16);

    const DialogButtons buttons = makeDialogButtons(*this, l10n->cancelButton(), l10n->webcamCapture());
    capture_ = buttons.confirm;
    // The icon follows the text's colour: dark on the filled button, grey while it is disabled.
    QIcon cameraIcon;
    const QSize iconSize = capture_->iconSize();
    cameraIcon.addPixmap(brivonIcon(QStringLiteral("photo-camera"), brivonColors::onPrimary).pixmap(iconSize, devicePixelRatioF()));
    cameraIcon.addPixmap(brivonIcon(QStringLiteral("photo-camera"), brivonColors::onSurfaceVariant).pixmap(iconSize, devicePixelRatioF()),
                         QIcon::Disabled);
    capture_->setIcon(cameraIcon);
    connect(capture_, &QPushButton::clicked, this, &WebcamDialog::capture);
    layout->addLayout(buttons.row);

    // Readiness can come and go while a camera runs, so the capture button follows each change.
    connect(&imageCapture_, &QImageCapture::readyForCaptureChanged, this, [this](bool ready) {
        ready_ = ready;
        refresh();
    });
    connect(&imageCapture_, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& picture) { takeStill(picture); });
    connect(&imageCapture_, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString& text) {
        busy_ = false;
        showError(text);
    });
    // Without a folder the dialog still opens and shows this text, but refresh keeps the capture
    // button disabled.
    if (!folder_) error_ = QStringLiteral("[webcam] sem pasta temporária");

    // Comes after the widgets and connections are made: chooseCamera calls refresh, which uses the
    // capture button, and starting the camera can send signals at once.
    if (!cameras_.isEmpty()) chooseCamera(0);
    refresh();
}

WebcamDialog::~WebcamDialog() {
    // The session lets go of the camera before it is destroyed.
    session_.setCamera(nullptr);
}

QString WebcamDialog::folderPath() const {
    return folder_ ? folder_->path() : QString();
}

// Empty once a camera is chosen, because the box then shows the preview page instead.
QString WebcamDialog::placeholderText() const {
    return chosen_ ? QString() : placeholder_->text();
}

// Ignores an index out of range and the camera already in use, which would otherwise be restarted.
void WebcamDialog::chooseCamera(int index) {
    if (index < 0 || index >= cameras_.size() || chosen_ == index) return;
    chosen_ = index;
    // The new preview has no controller until it says it is ready.
    ready_ = false;
    // The session is wired once there is a camera: without one its pipeline has no source.
    if (!session_.imageCapture()) {
        session_.setImageCapture(&imageCapture_);
        session_.setVideoOutput(preview_);
    }
    // The session has to let go of the old camera first, since the assignment to camera_ destroys
    // it.
    session_.setCamera(nullptr);
    camera_ = std::make_unique<QCamera>(cameras_.at(index));
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) { showError(text); });
    session_.setCamera(camera_.get());
    camera_->start();
    refresh();
}

// Starts one capture at a time. After a successful start busy_ stays set through the picture's
// arrival and its write, so further presses do nothing until an error clears it or the dialog
// closes.
void WebcamDialog::capture() {
    if (!ready_ || busy_ || !folder_) return;
    busy_ = true;
    refresh();
    // A negative id means the request was not started, so busy_ is cleared here rather than left
    // to wait for a picture.
    if (imageCapture_.capture() < 0) {
        busy_ = false;
        showError(imageCapture_.errorString());
    }
}

void WebcamDialog::takeStill(const QImage& picture) {
    if (!folder_) {
        busy_ = false;
        showError(QStringLiteral("[webcam] sem pasta temporária"));
        return;
    }
    busy_ = true;
    refresh();
    // The write holds the folder too: when the dialog is gone before it ends, the folder and the
    // still go with the write.
    const std::shared_ptr<const QTemporaryDir> folder = folder_;
    QFuture<QString> written = runInBackground([picture, folder] { return WebcamStill::write(picture, *folder); });
    // Runs once the write has ended, whether it gave a path or threw.
    state::whenFinished(written, this, [this, folder](QFuture<QString> result) {
        try {
            // Rethrows here what the background write threw, so the catch below handles it.
            result.waitForFinished();
            const QString path = result.result();
            // The dialog was closed during the write: the unwanted still is removed and accept is
            // not called a second time.
            if (closed_) {
                fileops::removeFile(path);
                return;
            }
            // The still shares the folder, which keeps the file in place after the dialog is gone.
            // It is set before accept so that whoever sees the dialog accepted finds it.
            still_ = WebcamStill{folder, path};
            accept();
        } catch (...) {
            // A failure after closing has nobody to be shown to and is dropped.
            if (closed_) return;
            busy_ = false;
            showError(state::errorText(std::current_exception()));
        }
    });
}

// Accepting and rejecting both end here, so the camera stops either way. closed_ is set first to
// tell a write still under way that its result is no longer wanted.
void WebcamDialog::done(int result) {
    closed_ = true;
    if (camera_) camera_->stop();
    QDialog::done(result);
}

void WebcamDialog::showError(const QString& text) {
    qWarning().noquote() << "[webcam] erro:" << text;
    error_ = text;
    refresh();
}

// Can be called after any change of state. An error appears in one place only: inside the box
// while no camera is chosen, below it once the preview has taken the box.
void WebcamDialog::refresh() {
    const auto l10n = AppLocalizations::of(this);
    placeholder_->setText(error_.isEmpty() ? l10n->webcamNoCamera() : error_);
    boxPages_->setCurrentIndex(chosen_ ? 1 : 0);
    if (cameraBox_ && chosen_) cameraBox_->setCurrentIndex(*chosen_);
    errorLabel_->setText(error_);
    errorLabel_->setVisible(chosen_ && !error_.isEmpty());
    // The button needs a chosen camera that is ready, no capture or write under way, and a folder
    // to write to.
    capture_->setEnabled(chosen_ && ready_ && !busy_ && folder_);
}

// Gives no still when the dialog was cancelled.
std::optional<WebcamStill> showWebcamCapture(QWidget* view) {
    ModalDialog<WebcamDialog> dialog(new WebcamDialog(DialogHome::of(view)));
    dialog.answerTo(view);
    if (!dialog.accepted()) return std::nullopt;
    return dialog->still();
}

}  // namespace brivon
