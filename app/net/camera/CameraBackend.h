#pragma once

#include "CameraFrame.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <vector>

namespace brivon {

// A camera the device lists.
struct CameraDevice {
    QString id;
    QString name;
    // Its lens faces away from the user.
    bool back = false;
};

// The capture device the station camera drives: one camera open at a time, a stream of raw
// frames and still pictures.
class CameraBackend {
public:
    // Hears each frame the camera gives; `take` copies it out, so a frame the listener drops is
    // never copied. `take` is valid only during the call.
    using TakeFrame = std::function<CameraFrame()>;
    using OnFrame = std::function<void(const TakeFrame& take)>;

    virtual ~CameraBackend() = default;

    virtual std::vector<CameraDevice> cameras() = 0;
    // Closes any open camera first; false (and logged) when the camera cannot be opened.
    virtual bool open(const CameraDevice& camera) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // A camera without a flash or that refuses the mode ignores it.
    virtual void setFlashOff() = 0;
    virtual void startStream(OnFrame onFrame) = 0;
    virtual void stopStream() = 0;
    virtual bool isStreaming() const = 0;
    // A full-resolution JPEG; fails with an exception when no picture could be taken.
    virtual QFuture<QByteArray> takePicture() = 0;
};

}  // namespace brivon
