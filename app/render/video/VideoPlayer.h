#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace brivon {

// What a player last reported.
struct VideoPlayerValue {
    bool initialised = false;
    bool playing = false;
    double volume = 1;
    double speed = 1;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QSize size;
};

// One playing video, as the video pool drives it and the renderer reads it. Used on the UI
// thread. Commands raise an exception when the player cannot carry them out.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    // Opens the video; fails with the reason when it cannot be played.
    virtual QFuture<void> initialise() = 0;
    virtual void setLooping(bool looping) = 0;
    // 0..1.
    virtual void setVolume(double volume) = 0;
    virtual void setSpeed(double speed) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(qint64 positionMs) = 0;
    // Asks for the position now; none when the player cannot tell.
    virtual std::optional<qint64> currentPosition() = 0;
    virtual VideoPlayerValue value() const = 0;
    // Stops and frees everything; the player is not used again.
    virtual QFuture<void> release() = 0;

    // The picture to show now at the video's own size; null before the first one.
    virtual QImage currentFrame() = 0;
    // Grows whenever a new picture may be ready, so that views know when to draw again.
    virtual quint64 frameSerial() const = 0;
    // From a seek until the first picture of the new place is ready (or decoding gave up).
    virtual bool seeking() const { return false; }
    // Whether the picture currentFrame last returned is the one of where the player stands: its
    // seek is over and that picture is the video's last one at or before its position (for a
    // position before any picture, the one the seek landed on); not an earlier picture still
    // shown while later ones decode. A player that cannot tell takes the end of its seek for it.
    virtual bool showsPictureOfPosition() const { return !seeking(); }
    // Grows whenever decoding moves on (a picture decoded, kept or passed over, a seek taken), so
    // that a wait for a picture can tell a slow decoder from one that has stopped.
    virtual quint64 decodeProgress() const { return frameSerial(); }

    // The position in microseconds, for players that tell it finer than value()'s milliseconds.
    virtual std::optional<qint64> positionUs() const { return value().positionMs * 1000; }
    virtual void seekToUs(qint64 us) { seekTo(us / 1000); }
    // The picture currentFrame returns next, once it is decoded; null when none is ready or the
    // player cannot tell.
    virtual QImage upcomingFrame() const { return {}; }
    // Where the next seek is likely to go, in microseconds (the in-point of a clip that follows at
    // a seam); none for no such place. A player that can decodes that picture ahead, so that such
    // a seek shows it at once.
    virtual void cue(std::optional<qint64> us) { (void)us; }
};

using VideoPlayerPtr = std::shared_ptr<VideoPlayer>;

// The pool's players by media path (video-file paints) or asset name (asset-video paints).
using VideoPlayers = QHash<QString, VideoPlayerPtr>;

}  // namespace brivon
