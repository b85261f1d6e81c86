#pragma once

#include "state/UserError.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brivon::host {

// A writer that could not be made or started, or a failure while writing: its kind for the user
// (a full disk, a folder that takes no file, a size the codec refuses) and, for the log, what
// failed with FFmpeg's description.
class VideoWriterError : public UserError {
public:
    explicit VideoWriterError(const std::string& what, FailureKind kind = FailureKind::Unexpected)
        : UserError(kind, QString::fromStdString("[export] " + what)) {}
};

// Writes one video file with FFmpeg: H.264 (libx264, High profile, automatic level, average bit
// rate) or HEVC (libx265, tagged "hvc1") in MP4, or ProRes 422 (prores_ks, standard profile,
// 10-bit 4:2:2) in MOV; optionally an AAC track of 2 channels at 44.1 kHz. Frames are converted
// from RGBA or BGRA to YUV with BT.709 tags on one thread of the writer and encoded on another,
// each fed by a bounded queue, so that converting a frame overlaps encoding the one before. Frames
// come with times in whole milliseconds from the start of the file; the video stream counts frames
// of the settings' rate (time base 1 / fps), each frame at the one nearest its time and lasting
// until the next one (the last one frame), so the stream ends where its last frame does. Sound
// comes in step with the frames, through the same queue, so that the file interleaves them and a
// full disk shows at once.
//
// Frames and sound come from one thread at a time; the end comes after the last of them.
class VideoWriter {
public:
    struct Settings {
        QString file;
        int width = 0;
        int height = 0;
        int fps = 30;
        // "prores", "hevc", else H.264.
        QString codec;
        qint64 bitrate = 0;
        // 0: no sound track.
        qint64 audioBitrate = 0;
    };

    enum class Outcome { accepted, timeout, failed, cancelled };
    using Deadline = std::chrono::steady_clock::time_point;

    static constexpr int audioRate = 44100;
    static constexpr int queueLength = 3;

    // Opens the file and the encoders; raises VideoWriterError.
    explicit VideoWriter(const Settings& settings);
    // What a user is told when the video encoder does not open at that size: a side beyond the
    // codec's largest is the codec's limit; at a size the codec takes, memory may be short (an
    // encoder that cannot allocate its frames says no more than that it failed).
    static FailureKind openFailureKind(int width, int height, const QString& codec);
    // Stops at once when not finished; the file is then left incomplete.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    const Settings& settings() const { return settings_; }
    bool hasAudio() const;

    // A frame picture to draw into (width × height, Format_ARGB32_Premultiplied), from a small
    // pool that the encoder hands back; waits until one is free, the deadline, a failure or stop.
    std::optional<QImage> takeBuffer(Deadline deadline, Outcome* outcome);
    // Queues a frame (RGBA8888 or ARGB32 pixels of the writer's size) at `timeMs`; waits for room
    // until the deadline. Times must grow. A failed writer refuses every frame. A buffer of
    // takeBuffer goes back to the pool once converted.
    Outcome append(const QImage& frame, qint64 timeMs, Deadline deadline, bool fromPool = false);

    // Ends the video: waits until every queued frame is written. False when encoding failed.
    bool endVideo();
    // Interleaved stereo float samples at audioRate, following those before: queued behind the
    // frames while the video goes on, written at once after it ended. False on failure, and when
    // the writer stopped.
    bool appendAudio(const float* samples, qint64 frames);
    // True once writing failed.
    bool failed() const;
    // Ends the sound and completes the file; false on failure (see error()).
    bool finish();

    // Makes every wait end at once and refuses everything after; the file stays incomplete.
    void stop();

    // Frames written into the file so far.
    qint64 framesWritten() const;
    // The last frame's time plus one frame, in milliseconds; 0 before the first frame.
    qint64 videoEndMs() const;
    // FFmpeg's description of the first failure; empty while none.
    QString error() const;
    // The kind of the first failure; Unexpected while none.
    FailureKind errorKind() const;

private:
    struct Codec;
    struct Picture;
    // A frame, or sound when `sound` holds samples.
    struct Item {
        QImage frame;
        qint64 timeMs = 0;
        bool pooled = false;
        std::vector<float> sound;
    };
    // A frame converted for the encoder, or sound when `picture` is empty; in the order of Items.
    struct Converted {
        std::unique_ptr<Picture> picture;
        std::vector<float> sound;
    };

    void convertLoop();
    void encodeLoop();
    void fail(const VideoWriterError& error);
    bool waitFor(std::unique_lock<std::mutex>& lock, Deadline deadline, const auto& ready, Outcome* outcome);

    Settings settings_;
    std::unique_ptr<Codec> codec_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<QImage> freeBuffers_;
    int buffersMade_ = 0;
    std::deque<Converted> converted_;
    std::vector<std::unique_ptr<Picture>> freePictures_;
    int picturesMade_ = 0;
    bool converterEnded_ = false;
    bool ending_ = false;
    bool stopped_ = false;
    bool failed_ = false;
    QString error_;
    FailureKind errorKind_ = FailureKind::Unexpected;
    qint64 lastTimeMs_ = -1;
    qint64 queuedEndMs_ = 0;
    qint64 written_ = 0;
    bool videoEnded_ = false;
    bool finished_ = false;
    std::thread converter_;
    std::thread encoder_;
};

}  // namespace brivon::host
