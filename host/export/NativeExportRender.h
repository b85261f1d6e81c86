#pragma once

#include "ExportAudioMix.h"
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
        // For a failure: the channel's error code (the failure's kind where it has one) and message.
        QString code;
        QString message;
    };
    // Frames written so far and the frame count.
    using Progress = std::function<void(qint64 frame, qint64 total)>;

    static constexpr std::chrono::seconds writerWait{5};
    // How far the sound is mixed ahead of the frame just written.
    static constexpr qint64 soundLeadMs = 300;
    static constexpr std::chrono::milliseconds progressInterval{200};

    // The smallest whole number not below lengthMs / 1000 × fps; 0 for a length of 0 or less.
    static qint64 frameCount(qint64 lengthMs, int fps);
    // i × 1000 / fps, truncated: the frame's time in the file.
    static qint64 frameTimeMs(qint64 index, int fps);
    // i × 1,000,000 / fps to the nearest microsecond: the time the frame is drawn at, so that
    // footage at the export's own rate shows each of its frames once.
    static qint64 frameTimeUs(qint64 index, int fps);

    // The end of `frames` frames in the file, as the writer counts it: the last one's time plus a
    // frame.
    static qint64 endMs(qint64 frames, int fps);

    // Progress comes after more than progressInterval since the last report, and for the last
    // frame. With `sound`, the mix follows each frame into the writer, soundLeadMs ahead and never
    // past the last frame's end. A buffer, frame or sound that the writer does not take within
    // `wait` (writerWait unless a test gives a machine that is busy more time), or refuses, ends
    // the loop as a failure before the next frame is drawn: nothing is reported done that was not
    // written. So does an image or video of the scene that cannot be read when its frame is drawn
    // (code "mediaUnreadable").
    static Result run(std::shared_ptr<const NativeScene> scene, const QString& mediaRoot, qint64 frames, int fps,
                      VideoWriter& writer, const std::atomic_bool& cancel, const Progress& progress,
                      ExportAudioMix* sound = nullptr, std::chrono::milliseconds wait = writerWait);
};

}  // namespace brivon::host
