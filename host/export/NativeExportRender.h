#pragma once

#include "VideoWriter.h"
#include "native/NativeScene.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace brivon::host {

// The frame loop of a native export: every frame of the scene drawn by the host compositor into
// a buffer of the writer and appended at its time, one after the other, until the last frame, a
// cancel or a failure. Runs on a worker thread; the writer encodes meanwhile on its own.
class NativeExportRender {
public:
    struct Result {
        enum class Kind { ok, cancelled, failed };
        Kind kind = Kind::ok;
        // For a failure: the channel's error code and message.
        QString code;
        QString message;
    };
    // Frames written so far and the frame count.
    using Progress = std::function<void(qint64 frame, qint64 total)>;

    static constexpr std::chrono::seconds writerWait{5};
    static constexpr std::chrono::milliseconds progressInterval{200};

    // The smallest whole number not below lengthMs / 1000 × fps; 0 for a length of 0 or less.
    static qint64 frameCount(qint64 lengthMs, int fps);
    // i × 1000 / fps, truncated.
    static qint64 frameTimeMs(qint64 index, int fps);

    // Progress comes after more than progressInterval since the last report, and for the last
    // frame. A buffer or frame that the writer does not take within `wait` (writerWait unless a
    // test gives a machine that is busy more time), or refuses, ends the loop as a failure:
    // nothing is reported done that was not written.
    static Result run(std::shared_ptr<const NativeScene> scene, const QString& mediaRoot, qint64 frames, int fps,
                      VideoWriter& writer, const std::atomic_bool& cancel, const Progress& progress,
                      std::chrono::milliseconds wait = writerWait);
};

}  // namespace brivon::host
