#pragma once

#include "AudioPlayer.h"

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace brivon {

class AudioOutputFeed;
class SoundOutput;

// An audio player over the shared FFmpeg decoder: a worker decodes about a second ahead of a
// clock kept here, and the sound server's default output takes the sound the clock has reached,
// again on its own when the server comes back. Without a server the clock alone is heard from, so
// positions stay right.
class FfmpegAudioPlayer final : public AudioPlayer {
public:
    // `output`: the sound output to play on, the process's when null.
    explicit FfmpegAudioPlayer(std::shared_ptr<SoundOutput> output = {});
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
    // The sound decoded ahead and not played yet: each chunk's start and end in microseconds of
    // the clock, in order.
    std::vector<std::pair<qint64, qint64>> queuedSound() const;

    struct Shared;

private:
    void updateOutput();

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    std::shared_ptr<SoundOutput> output_;
    std::unique_ptr<AudioOutputFeed> feed_;
    double volume_ = 1;
    bool disposed_ = false;
};

}  // namespace brivon
