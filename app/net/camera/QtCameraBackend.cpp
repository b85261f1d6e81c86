/*
 * Drives one Qt camera through a capture session that feeds a video sink for frames and an image
 * capture for stills. Opening builds these objects together and closing tears them down. The
 * camera runs from open to close; starting or stopping the stream only decides whether sink frames
 * are passed to the listener. A still is a future settled by the capture's success or error
 * signal, and pixels of a live frame are copied only when the listener asks.
 */
#include "QtCameraBackend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDebug>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPromise>
#include <QVideoFrame>
#include <QVideoSink>

namespace brivon {

namespace {

constexpr int stillQuality = 92;

}  // namespace

QtCameraBackend::QtCameraBackend(QObject* parent) : QObject(parent) {}

QtCameraBackend::~QtCameraBackend() {
    close();
}

std::vector<CameraDevice> QtCameraBackend::cameras() {
    std::vector<CameraDevice> devices;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        devices.push_back({.id = QString::fromUtf8(device.id()),
                           .name = device.description(),
                           .back = device.position() == QCameraDevice::BackFace});
    return devices;
}

bool QtCameraBackend::open(const CameraDevice& wanted) {
    close();
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        // The device list is read again because the camera may have been unplugged since it was
        // listed; ids are compared in the same string form that cameras() gives out.
        if (QString::fromUtf8(device.id()) != wanted.id) continue;
        session_ = std::make_unique<QMediaCaptureSession>();
        camera_ = std::make_unique<QCamera>(device);
        capture_ = std::make_unique<QImageCapture>();
        sink_ = std::make_unique<QVideoSink>();
        session_->setCamera(camera_.get());
        session_->setImageCapture(capture_.get());
        session_->setVideoSink(sink_.get());
        connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // The copying function refers to the signal's own frame, so it must not outlive this
            // call.
            if (streaming_ && onFrame_ && frame.isValid()) onFrame_([&frame] { return rawFrame(frame); });
        });
        camera_->start();
        // An error already set when start() returns makes the opening fail, and close() then
        // removes the session just built.
        if (camera_->error() != QCamera::NoError) {
            qWarning().noquote() << QStringLiteral("[camera] não foi possível abrir %1: %2").arg(wanted.name, camera_->errorString());
            close();
            return false;
        }
        qInfo().noquote() << QStringLiteral("[camera] aberta: %1").arg(wanted.name);
        return true;
    }
    qWarning().noquote() << QStringLiteral("[camera] câmera não encontrada: %1").arg(wanted.name);
    return false;
}

void QtCameraBackend::close() {
    // The listener goes before the camera stops, so no frame reaches it during teardown. The
    // session goes last because the other objects are attached to it. With nothing open all of
    // this does nothing, so open() and the destructor call it freely.
    streaming_ = false;
    onFrame_ = {};
    if (camera_) camera_->stop();
    sink_.reset();
    capture_.reset();
    camera_.reset();
    session_.reset();
}

bool QtCameraBackend::isOpen() const {
    // Open means that the camera is active, not merely created.
    return camera_ && camera_->isActive();
}

void QtCameraBackend::setFlashOff() {
    if (camera_ && camera_->isFlashModeSupported(QCamera::FlashOff)) camera_->setFlashMode(QCamera::FlashOff);
}

void QtCameraBackend::startStream(OnFrame onFrame) {
    // Must follow open(), whose close() clears the listener; a second call replaces the earlier
    // listener.
    onFrame_ = std::move(onFrame);
    streaming_ = true;
}

void QtCameraBackend::stopStream() {
    streaming_ = false;
    onFrame_ = {};
}

QFuture<QByteArray> QtCameraBackend::takePicture() {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    // A camera that is not ready yields an already failed future, so callers meet this error the
    // same way as a later one.
    if (!capture_ || !capture_->isReadyForCapture()) {
        promise->setException(std::make_exception_ptr(std::runtime_error("[camera] câmera não está pronta para foto")));
        promise->finish();
        return promise->future();
    }
    const int id = capture_->capture();
    // Each handler must disconnect both, yet neither connection exists when its lambda is made, so
    // the handles live in shared storage that is filled afterwards.
    auto done = std::make_shared<QMetaObject::Connection>();
    auto failed = std::make_shared<QMetaObject::Connection>();
    *done = connect(capture_.get(), &QImageCapture::imageCaptured, this, [promise, id, done, failed](int captured, const QImage& image) {
        // With captures 4 and 5 under way, both signals reach both pairs of handlers; the id keeps
        // each promise to its own picture.
        if (captured != id) return;
        QObject::disconnect(*done);
        QObject::disconnect(*failed);
        const QByteArray jpeg = jpegBytes(image, stillQuality);
        if (!jpeg.isEmpty()) promise->addResult(jpeg);
        else promise->setException(std::make_exception_ptr(std::runtime_error("[camera] foto não pôde ser codificada")));
        promise->finish();
    });
    *failed = connect(capture_.get(), &QImageCapture::errorOccurred, this,
                      [promise, id, done, failed](int captured, QImageCapture::Error, const QString& message) {
                          if (captured != id) return;
                          // Both handlers are removed before the promise is settled, so it
                          // finishes only once.
                          QObject::disconnect(*done);
                          QObject::disconnect(*failed);
                          promise->setException(std::make_exception_ptr(std::runtime_error(message.toStdString())));
                          promise->finish();
                      });
    return promise->future();
}

CameraFrame QtCameraBackend::rawFrame(const QVideoFrame& source) {
    // map() needs a non-const frame; this copy is cheap, as video frames share their pixel data.
    QVideoFrame frame(source);
    const auto format = frame.pixelFormat();
    CameraFrame raw{.width = frame.width(), .height = frame.height()};
    const bool yuv420 = format == QVideoFrameFormat::Format_YUV420P;
    const bool bgra = format == QVideoFrameFormat::Format_BGRA8888 || format == QVideoFrameFormat::Format_BGRX8888;
    // A frame that fails to map falls through to the conversion below, like one of another format.
    if ((yuv420 || bgra) && frame.map(QVideoFrame::ReadOnly)) {
        for (int plane = 0; plane < frame.planeCount(); ++plane) {
            // Chroma planes have half the rows, rounded up so that an odd height keeps its last
            // one: 481 luma rows go with 241 chroma rows.
            const int rows = plane == 0 || bgra ? frame.height() : (frame.height() + 1) / 2;
            // The byte array makes a deep copy, row padding included, because the mapped memory
            // may not be used after unmap().
            raw.planes.emplace_back(reinterpret_cast<const char*>(frame.bits(plane)), qsizetype(frame.bytesPerLine(plane)) * rows);
            raw.rowStrides.push_back(frame.bytesPerLine(plane));
            raw.pixelStrides.push_back(bgra ? 4 : 1);
        }
        raw.bgra = bgra;
        frame.unmap();
        return raw;
    }
    // Other layouts: Qt converts them; ARGB32 lies in memory as BGRA on little-endian machines.
    const QImage image = frame.toImage().convertToFormat(QImage::Format_ARGB32);
    // The size comes from the converted image, not the frame: a failed conversion gives 0 by 0,
    // which encodePreview() turns down.
    raw.width = image.width();
    raw.height = image.height();
    raw.planes = {QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes())};
    raw.rowStrides = {int(image.bytesPerLine())};
    raw.pixelStrides = {4};
    raw.bgra = true;
    return raw;
}

}  // namespace brivon
