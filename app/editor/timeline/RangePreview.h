#pragma once

#include "audio/AudioPlayer.h"
#include "audio/Waveform.h"
#include "show/EditorClock.h"
#include "model/Duration.h"
#include "render/VideoPool.h"
#include "render/video/VideoPlayer.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brivon {

namespace state {
class Container;
}

// What the range editor plays and draws of one media file: a video player (with its sound) or an
// audio player, the file's waveform and its full length. Opening runs in the background; a player
// that opens after the preview is gone is released at once. The preview owns its players and
// releases them when it is destroyed.
class RangePreview : public QObject {
    Q_OBJECT

public:
    struct Services {
        // An unopened video player; may raise.
        VideoPool::PlayerFactory videoPlayer;
        std::function<AudioPlayerPtr()> audioPlayer;
        // The absolute file of a media path, none when it names no allowed file; may raise.
        std::function<std::optional<QString>(const QString& mediaPath)> resolve;
        // The waveform of a media path, null when there is none; may fail.
        std::function<QFuture<WaveformPtr>(const QString& mediaPath)> waveform;
        std::shared_ptr<EditorClock> clock;
    };
    struct Media {
        // A media path, or an asset name when `isAsset`.
        QString path;
        bool isVideo = false;
        bool isAsset = false;
    };

    static constexpr std::chrono::milliseconds pollInterval{100};

    RangePreview(Media media, Services services, QObject* parent = nullptr);
    ~RangePreview() override;

    // Opens the player at `start`, then asks for the waveform; `loaded` follows once both answered.
    void load(Duration start);

    // The player's duration, else the waveform's; none until known.
    std::optional<Duration> total() const { return total_; }
    WaveformPtr waveform() const { return waveform_; }
    // The opened video player, null without one.
    VideoPlayerPtr videoPlayer() const { return video_; }
    bool canPlay() const { return video_ || audio_; }
    bool isPlaying() const { return playing_; }
    // The position last read while playing.
    Duration position() const { return position_; }

    // Plays from `start`; every 100 ms the position is read and playback stops once it reaches
    // what `end` answers then.
    void play(Duration start, std::function<Duration()> end);
    void stop();

signals:
    void loaded();
    // Playing started or stopped, or the position moved.
    void changed();

private:
    void openVideo(Duration start, std::function<void()> next);
    void openAudio(std::function<void()> next);
    void loadWaveform();
    void poll(const std::function<Duration()>& end);
    void pausePlayers();

    Media media_;
    Services services_;
    std::optional<Duration> total_;
    WaveformPtr waveform_;
    VideoPlayerPtr video_;
    AudioPlayerPtr audio_;
    bool playing_ = false;
    Duration position_{0};
    std::unique_ptr<Ticker> pollTimer_;
};

// The preview's services of the app: the FFmpeg video and audio players, the engine's media store,
// the waveform cache and the editor clock.
RangePreview::Services rangePreviewServices(state::Container& container);

}  // namespace brivon
