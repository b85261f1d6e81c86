/*
 * Gives tests and benchmarks camera input without a device: a builder of one-colour frames and a
 * capture backend driven by hand. A listener registered with startStream receives each pushed
 * frame as a callable and takes the pixels by calling it, which the shared log counts. Opening,
 * closing and still pictures complete at once, with no event loop needed.
 */
#pragma once

#include "net/camera/CameraBackend.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPromise>

#include <cstring>

namespace brivon::testing {

// A frame of one colour in the layout asked for: three-plane YUV 4:2:0 or 32-bit BGRA.
inline CameraFrame generatedFrame(int width, int height, bool bgra, uchar a = 81, uchar b = 90, uchar c = 240) {
    // The three bytes mean Y, U, V in the planar layout and blue, green, red in the BGRA one.
    CameraFrame frame{.width = width, .height = height, .bgra = bgra};
    if (bgra) {
        QByteArray plane(qsizetype(width) * height * 4, '\0');
        for (qsizetype i = 0; i < plane.size(); i += 4) {
            plane[i] = char(a);  // blue
            plane[i + 1] = char(b);
            plane[i + 2] = char(c);  // red
            plane[i + 3] = char(255);
        }
        frame.planes = {plane};
        frame.rowStrides = {width * 4};
        frame.pixelStrides = {4};
    } else {
        // Chroma planes round up, so an odd size still covers its last column and row: a width of
        // 5 gives 3 samples.
        const int cw = (width + 1) / 2;
        const int ch = (height + 1) / 2;
        frame.planes = {QByteArray(qsizetype(width) * height, char(a)), QByteArray(qsizetype(cw) * ch, char(b)),
                        QByteArray(qsizetype(cw) * ch, char(c))};
        frame.rowStrides = {width, cw, cw};
        frame.pixelStrides = {1, 1, 1};
    }
    return frame;
}

// A capture device that produces the frames a test pushes and a generated still picture.
class GeneratedCamera : public CameraBackend {
public:
    struct Log {
        std::vector<QString> opened;
        int closes = 0;
        // Frames the listener took out of the camera.
        int copies = 0;
    };

    GeneratedCamera(std::vector<CameraDevice> devices, std::shared_ptr<Log> log) : devices_(std::move(devices)), log_(std::move(log)) {}

    std::vector<CameraDevice> cameras() override { return devices_; }
    bool open(const CameraDevice& camera) override {
        open_ = true;
        log_->opened.push_back(camera.id);
        return true;
    }
    void close() override {
        // Counts a close only when a camera was open, so repeated closes add nothing; any stream
        // ends with it.
        if (open_) ++log_->closes;
        open_ = false;
        onFrame_ = {};
    }
    bool isOpen() const override { return open_; }
    void setFlashOff() override {}
    void startStream(OnFrame onFrame) override { onFrame_ = std::move(onFrame); }
    void stopStream() override { onFrame_ = {}; }
    bool isStreaming() const override { return static_cast<bool>(onFrame_); }
    // The future is already finished when it is returned. It carries whatever still holds at the
    // time of the call, so a test can swap the bytes beforehand.
    QFuture<QByteArray> takePicture() override {
        QPromise<QByteArray> promise;
        promise.start();
        promise.addResult(still);
        promise.finish();
        return promise.future();
    }

    // Delivers a frame as the camera would; false when no stream runs.
    bool push(CameraFrame frame) {
        if (!onFrame_) return false;
        // The callable refers to this call's frame and moves it out, so the listener must use it
        // before returning, and at most once. A listener that drops the frame leaves copies
        // unchanged.
        onFrame_([this, &frame] {
            ++log_->copies;
            return std::move(frame);
        });
        return true;
    }

    QByteArray still = [] {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(image);
        return jpeg;
    }();

private:
    std::vector<CameraDevice> devices_;
    // Shared with the test, which can still read it after the camera is gone.
    std::shared_ptr<Log> log_;
    bool open_ = false;
    OnFrame onFrame_;
};

}  // namespace brivon::testing
