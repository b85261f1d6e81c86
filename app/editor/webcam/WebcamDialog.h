#pragma once

#include "WebcamStill.h"

#include <QCameraDevice>
#include <QDialog>
#include <QImageCapture>
#include <QList>
#include <QMediaCaptureSession>

#include <memory>
#include <optional>

class QCamera;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVideoWidget;

namespace brivon {

// Photographs the projection surface with a camera of this computer: a drop-down of the cameras
// (when there are several), the chosen one's live preview in a 16:9 box, and Capture, which
// writes the still into a private temporary folder and closes the dialog with it. Errors show in
// red under the preview and leave the dialog open for another try.
class WebcamDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int dialogWidth = 720;

    explicit WebcamDialog(QWidget* parent = nullptr);
    ~WebcamDialog() override;

    // The still written before the dialog was accepted.
    const std::optional<WebcamStill>& still() const { return still_; }
    // Where this dialog's stills go; empty when the system gave no temporary folder.
    QString folderPath() const;

    const QList<QCameraDevice>& cameras() const { return cameras_; }
    QComboBox* cameraBox() const { return cameraBox_; }
    QPushButton* captureButton() const { return capture_; }
    // What the box shows while no camera is chosen.
    QString placeholderText() const;
    // The last error, shown in red under the preview while a camera is chosen.
    QString errorText() const { return error_; }
    bool busy() const { return busy_; }

    void chooseCamera(int index);
    // Asks the camera for a still; nothing until its preview is ready or while one is taken.
    void capture();
    // The capture's second half, once the camera gave its picture: writes the still off the UI
    // thread and closes the dialog with it. A write that ends after the dialog closed deletes
    // its file.
    void takeStill(const QImage& picture);

    void done(int result) override;

private:
    void showError(const QString& text);
    void refresh();

    QList<QCameraDevice> cameras_;
    std::optional<int> chosen_;
    std::shared_ptr<const QTemporaryDir> folder_;
    std::unique_ptr<QCamera> camera_;
    QMediaCaptureSession session_;
    QImageCapture imageCapture_;
    QComboBox* cameraBox_ = nullptr;
    QStackedLayout* boxPages_;
    QLabel* placeholder_;
    QVideoWidget* preview_;
    QLabel* errorLabel_;
    QPushButton* capture_;
    std::optional<WebcamStill> still_;
    QString error_;
    bool ready_ = false;
    bool busy_ = false;
    bool closed_ = false;
};

// Opens the dialog as a modal dialog; the still when one was captured, none when the user
// cancelled or the view went away. The still's folder lives as long as the returned value.
std::optional<WebcamStill> showWebcamCapture(QWidget* view);

}  // namespace brivon
