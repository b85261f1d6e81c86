#pragma once

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brivon {

class VideoDecoder;

// The frames of one video file for times that normally only grow, one export frame after the
// other: its own thread decodes forward a few frames ahead of the time asked for, so that
// composing never waits for the decoder; it holds the frame shown last and starts reading anew
// only when asked for a time more than half a second before it. Pictures stand upright (the
// file's display rotation applied), Format_RGB32. Asked by one thread at a time.
class SequentialVideoSource {
public:
    // How far before a backward request the held frame may lie and still be answered.
    static constexpr double backwardAllowance = 0.5;
    // A new reading starts this long before the time asked for.
    static constexpr double reopenLead = 0.05;
    // Frames decoded ahead of the one shown.
    static constexpr std::size_t ahead = 3;

    // None when the file cannot be opened as a video or has no video track.
    static std::unique_ptr<SequentialVideoSource> open(const QString& file);
    // Stops its thread.
    ~SequentialVideoSource();
    SequentialVideoSource(const SequentialVideoSource&) = delete;
    SequentialVideoSource& operator=(const SequentialVideoSource&) = delete;

    // The last frame whose time is not after `seconds`; the first frame read when all are after
    // it; the last one past the end. None when nothing could be read.
    std::optional<QImage> frame(double seconds);

    // Starts reading from `seconds` unless a reading is under way, without waiting: a first frame
    // asked for later has been decoded meanwhile.
    void prefetch(double seconds);

    // The file's duration in seconds; 0 when unknown.
    double duration() const;

    // Ends the reading; a later request starts a new one.
    void stop();

    // Readings started so far, and frames decoded; for tests.
    int readings() const;
    long long framesRead() const;

private:
    struct Frame {
        double time = 0;
        QImage picture;
    };

    explicit SequentialVideoSource(std::unique_ptr<VideoDecoder> decoder);
    // Asks the thread for a new reading from `seconds`; the lock is held.
    void restartLocked(double seconds);
    // The decoding thread.
    void readLoop();
    // The next frame of the reading; none at its end or on a failure. Decoder thread only.
    std::optional<Frame> pull(double readFrom);
    // A picture of that size that nothing else holds. Decoder thread only.
    QImage& spareOf(const QSize& size);

    std::unique_ptr<VideoDecoder> decoder_;
    const int rotation_;
    const double frameDuration_;
    const double duration_;
    // The asking thread's: the frame shown last.
    std::optional<Frame> current_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool reading_ = false;
    bool quit_ = false;
    // A reading asked for and not started by the thread yet, from this time.
    std::optional<double> restart_;
    // Each reading's frames carry its number: those of an older reading are dropped.
    quint64 readingNumber_ = 0;
    std::deque<Frame> ahead_;
    // The reading has given all its frames.
    bool ended_ = false;
    int readings_ = 0;
    long long framesRead_ = 0;
    // Pictures decoded earlier, written again once nobody holds them any more.
    std::vector<QImage> spares_;
    std::thread thread_;
};

}  // namespace brivon
