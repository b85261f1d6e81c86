#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class VideoDecoder;

// The frames of one video file for times that normally only grow, one export frame after the
// other: it decodes forward, holding the frame shown last and the one read ahead, and starts
// reading anew only when asked for a time more than half a second before the frame it holds.
// Pictures stand upright (the file's display rotation applied), Format_RGB32. Used by one thread.
class SequentialVideoSource {
public:
    // How far before a backward request the held frame may lie and still be answered.
    static constexpr double backwardAllowance = 0.5;
    // A new reading starts this long before the time asked for.
    static constexpr double reopenLead = 0.05;

    // None when the file cannot be opened as a video or has no video track.
    static std::unique_ptr<SequentialVideoSource> open(const QString& file);
    ~SequentialVideoSource();
    SequentialVideoSource(const SequentialVideoSource&) = delete;
    SequentialVideoSource& operator=(const SequentialVideoSource&) = delete;

    // The last frame whose time is not after `seconds`; the first frame read when all are after
    // it; the last one past the end. None when nothing could be read.
    std::optional<QImage> frame(double seconds);

    // The file's duration in seconds; 0 when unknown.
    double duration() const;

    // Ends the reading; a later request starts a new one.
    void stop();

    // Readings started so far, and frames decoded; for tests.
    int readings() const { return readings_; }
    long long framesRead() const { return framesRead_; }

private:
    struct Frame {
        double time = 0;
        QImage picture;
    };

    explicit SequentialVideoSource(std::unique_ptr<VideoDecoder> decoder);
    void reopen(double seconds);
    std::optional<Frame> pull();
    // A picture of that size that nothing else holds.
    QImage& spareOf(const QSize& size);

    std::unique_ptr<VideoDecoder> decoder_;
    int rotation_ = 0;
    // A frame still on screen at this time is the first one a reading answers.
    double readFrom_ = 0;
    double frameDuration_ = 0;
    bool reading_ = false;
    std::optional<Frame> current_;
    std::optional<Frame> next_;
    // Pictures decoded earlier, written again once nobody holds them any more.
    std::vector<QImage> spares_;
    int readings_ = 0;
    long long framesRead_ = 0;
};

}  // namespace brivon
