#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace brivon {

// One audio file played on the timeline, as the timeline audio engine drives it. UI thread;
// commands never fail, so a machine without an audio output plays silently.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Opens an absolute file path, replacing what was loaded; paused at 0. Fails with the reason
    // when the file has no readable sound.
    virtual QFuture<void> load(const QString& file) = 0;
    // 0..1.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
    virtual void seekTo(qint64 positionMs) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    // The loaded file's length, when the file tells it.
    virtual std::optional<qint64> durationMs() const { return std::nullopt; }
    // Stops and frees everything; the player is not used again.
    virtual QFuture<void> dispose() = 0;
};

using AudioPlayerPtr = std::shared_ptr<AudioPlayer>;

}  // namespace brivon
