#pragma once

#include "render/video/VideoPlayer.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>

namespace brivon {

// One video of a GPU output: a muted player (the app's FFmpeg decoding) whose newest picture (the
// decoder's BGRA bytes) the renderer uploads as it is. It loops unless told it plays once. The player starts once a
// synchronisation gives it a rate. Frame path only.
class GlVideoSource {
public:
    // A playing player further than this from its position is sought to. The positions given run
    // on with the show, so a player that keeps up stays well within it. A still one shows exactly
    // the frame asked for.
    static constexpr std::int64_t playingDriftUs = 50'000;
    // Rate changes smaller than this are left alone.
    static constexpr float rateTolerance = 0.01f;
    // Faster rates are held here: the player's clock counts microseconds in 64 bits.
    static constexpr float fastestRate = 64;

    // The player of an existing file, not opened yet. A file that cannot be played gives a source
    // without pictures.
    explicit GlVideoSource(VideoPlayerPtr player);
    ~GlVideoSource();
    GlVideoSource(const GlVideoSource&) = delete;
    GlVideoSource& operator=(const GlVideoSource&) = delete;

    // Whether the video starts over at its end (the default) or stops on its last picture there:
    // positions past the end of a video that plays once are its end.
    void setLooping(bool looping);
    bool looping() const { return looping_; }
    // Follows the output: where the video is now in microseconds (none: free play at rate 1), the
    // speed (0: held still) and whether the output plays.
    void sync(std::optional<std::int64_t> positionUs, double speed, bool playing);
    // Where a seam of the video's clips will seek it next, decoded ahead where the player can.
    void cue(std::optional<std::int64_t> positionUs);
    // Holds the picture where it is until the next sync.
    void pause();
    // Takes the newest picture; true when it is another one than before. A picture from before
    // the player's last seek is another time's, and so is one of a seek for a time given before
    // the last one: the source keeps its own until the sought one is decoded.
    bool update();
    // Whether update may take another picture now: the player plays, has decoded pictures since the
    // last update or has landed a seek.
    bool moving() const;
    // Stops the player and lets its decoding thread end; the source shows nothing new afterwards.
    void stop();

    // The newest picture: 8-bit BGRA rows (QImage::Format_RGB32); null before the first one.
    const QImage& frame() const { return frame_; }
    // The picture that update takes next, once it is decoded; null when none is ready.
    QImage upcoming() const;
    int width() const { return frame_.width(); }
    int height() const { return frame_.height(); }

    // The player's rate now: 0 while stopped.
    float rate() const;
    float wantedRate() const { return wantRate_; }
    bool seeking() const;
    // Whether it has no picture of the time it was last sent to yet: a seek under way, or a player
    // that opens. Set by sync and update alone, so that it agrees with frame() until the next
    // update; never for a file that could not be opened.
    bool waiting() const;

private:
    void setRate(float rate);
    // The player's opening failed: it will never have a picture.
    bool unreadable() const;

    VideoPlayerPtr player_;
    QFuture<void> opening_;
    float wantRate_ = 0;
    bool looping_ = true;
    bool wasSeeking_ = false;
    // The seek under way was sent while still.
    bool stillSeek_ = false;
    // A still time waits for the seek under way to land.
    bool stillWaits_ = false;
    bool waiting_ = true;
    // The seek under way (or a landed one not taken yet) is for another time than the one asked
    // for since: its picture is never taken.
    bool seekForOtherTime_ = false;
    // The still time last sent; none while it runs.
    std::optional<std::int64_t> stillUs_;
    QImage frame_;
    std::uint64_t serial_ = 0;
    // The player's frame serial at the last update.
    quint64 seenSerial_ = 0;
    bool stopped_ = false;
};

}  // namespace brivon
