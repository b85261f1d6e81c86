#pragma once

#include "VideoPlayer.h"

#include <QString>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace brivon {

class AudioOutputFeed;
class SoundOutput;

// A video player over VideoDecoder: a worker thread decodes a few frames ahead of a clock kept
// here, and the picture shown is the last frame whose time the clock has reached. Sound goes to
// the sound server's default output while the volume is above 0 and the speed is 1, and comes
// back on its own when the server does; without a server the video plays silently. Opening succeeds with the first picture; a file whose pictures
// cannot be decoded or converted fails to open, or, when that happens later, reports itself no
// longer initialised. A looping video starts over at the end of its stream.
class FfmpegVideoPlayer final : public VideoPlayer {
public:
    enum class Sound { played, none };

    // `path`: an absolute file path the caller has already checked. Without sound the player never
    // looks for an audio output and decodes no audio. `output`: the sound output to play on, the
    // process's when null.
    explicit FfmpegVideoPlayer(QString path, Sound sound = Sound::played, std::shared_ptr<SoundOutput> output = {});
    ~FfmpegVideoPlayer() override;

    QFuture<void> initialise() override;
    void setLooping(bool looping) override;
    void setVolume(double volume) override;
    void setSpeed(double speed) override;
    void play() override;
    void pause() override;
    void seekTo(qint64 positionMs) override;
    std::optional<qint64> currentPosition() override;
    VideoPlayerValue value() const override;
    QFuture<void> release() override;
    QImage currentFrame() override;
    quint64 frameSerial() const override;

    // Where in the video the clock is, in microseconds; none before the first picture.
    std::optional<qint64> positionUs() const override;
    // Goes exactly to `us` (clamped to 0): the first picture shown after it is the one at `us`.
    void seekToUs(qint64 us) override;
    bool seeking() const override;
    bool showsPictureOfPosition() const override;
    quint64 decodeProgress() const override;
    // The picture that currentFrame shows next, once it is decoded; null when none is ready or a
    // seek has not shown its first picture yet.
    QImage upcomingFrame() const override;
    // The cued picture is decoded on the decoding thread, by a second decoder of the file, once
    // the pictures ahead of the clock are, with the sound from there on while the player sounds. A
    // seek within that picture shows it at once, its sound plays on, and decoding goes on from
    // there; a seek within the picture after it goes on from there too, without seeking the file.
    // Without a cue the second decoder is closed.
    void cue(std::optional<qint64> us) override;
    // Whether the picture of the last cue is decoded and waits for its seek.
    bool cued() const;
    // The sound decoded ahead and not played yet: each chunk's start and end in microseconds of
    // the clock, in order.
    std::vector<std::pair<qint64, qint64>> queuedSound() const;

    // Frames decoded ahead of the clock.
    static constexpr std::size_t queuedFrames = 4;

    struct Shared;

private:
    // Microseconds of media time since the start, counting every loop.
    qint64 clockUs() const;
    void updateAudio();

    QString path_;
    Sound sound_;
    std::shared_ptr<SoundOutput> output_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    std::unique_ptr<AudioOutputFeed> audio_;
    bool started_ = false;
    bool released_ = false;
    double volume_ = 1;
    struct Shown {
        QImage image;
        qint64 timeUs = 0;
        quint64 generation = 0;
        // The first picture of its seek: the one the seek landed on.
        bool landed = false;
    };
    Shown shown_;
};

}  // namespace brivon
