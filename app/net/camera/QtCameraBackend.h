#pragma once

#include "CameraBackend.h"

#include <QObject>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace brivon {

// Cameras through Qt Multimedia (V4L2 devices on Linux). YUV 4:2:0 and 32-bit BGRA frames pass
// as they are; any other layout (YUYV, NV12, MJPEG…) is converted to BGRA first.
class QtCameraBackend : public QObject, public CameraBackend {
    Q_OBJECT

public:
    explicit QtCameraBackend(QObject* parent = nullptr);
    ~QtCameraBackend() override;

    std::vector<CameraDevice> cameras() override;
    bool open(const CameraDevice& camera) override;
    void close() override;
    bool isOpen() const override;
    void setFlashOff() override;
    void startStream(OnFrame onFrame) override;
    void stopStream() override;
    bool isStreaming() const override { return streaming_; }
    QFuture<QByteArray> takePicture() override;

    // A copy of the frame's bytes in the layout the station camera reads.
    static CameraFrame rawFrame(const QVideoFrame& frame);

private:
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QImageCapture> capture_;
    std::unique_ptr<QVideoSink> sink_;
    OnFrame onFrame_;
    bool streaming_ = false;
};

}  // namespace brivon
