#pragma once

#include "AudioPlayer.h"

#include <memory>
#include <thread>

namespace brivon {

class AudioOutputFeed;

// An audio player over the shared FFmpeg decoder: a worker decodes about a second ahead of a
// clock kept here, and the default audio output takes the sound the clock has reached. Without an
// output device nothing is decoded and the clock alone runs, so positions stay right.
class FfmpegAudioPlayer final : public AudioPlayer {
public:
    FfmpegAudioPlayer();
    ~FfmpegAudioPlayer() override;

    QFuture<void> load(const QString& file) override;
    void setVolume(double volume) override;
    double volume() const override { return volume_; }
    void seekTo(qint64 positionMs) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    qint64 positionMs() const override;
    std::optional<qint64> durationMs() const override;
    QFuture<void> dispose() override;

    struct Shared;

private:
    void updateOutput();

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    std::unique_ptr<AudioOutputFeed> output_;
    double volume_ = 1;
    bool disposed_ = false;
};

}  // namespace brivon
