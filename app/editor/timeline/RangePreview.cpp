/*
 * Opens a media file's player, then its waveform, and plays a stretch of it while polling the
 * position. `load` chains the two steps through a `next` callback that also runs when opening
 * fails, so a file without a working player can still show its waveform and `loaded` is still
 * reached. Failures are logged and end there instead of reaching the caller. During playback a
 * ticker drives `poll`, which publishes the position and calls `stop` at the end point.
 */
#include "RangePreview.h"

#include "audio/FfmpegAudioPlayer.h"
#include "audio/WaveformCache.h"
#include "render/RenderContext.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace brivon {

namespace {

// Cuts off the part below a millisecond, since the players seek in whole milliseconds.
qint64 millis(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

void logFailure(const QString& what, const QString& path, std::exception_ptr error) {
    qWarning().noquote() << QStringLiteral("[timeline] %1 %2: %3").arg(what, path, state::errorText(error));
}

// Rethrows the future's failure, if any.
template <class T>
void settled(QFuture<T> future) {
    // Waiting already rethrows a stored exception, which is enough for `QFuture<void>`, as that
    // has no value to read.
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) future.result();
}

}  // namespace

RangePreview::RangePreview(Media media, Services services, QObject* parent)
    : QObject(parent), media_(std::move(media)), services_(std::move(services)) {}

// The ticker goes first, so that no poll can reach a player that is being released.
RangePreview::~RangePreview() {
    pollTimer_.reset();
    if (video_) releaseVideoPlayer(media_.path, video_);
    if (audio_) audio_->dispose();
}

// Connect to `loaded` before calling this: when the player fails at once and the media is an
// asset, the signal is emitted before `load` returns.
void RangePreview::load(Duration start) {
    QPointer<RangePreview> self(this);
    // A video whose opening fails late calls this even when the preview has gone, hence the
    // guarded pointer.
    auto next = [self] {
        if (self) self->loadWaveform();
    };
    if (media_.isVideo)
        openVideo(start, std::move(next));
    else
        openAudio(std::move(next));
}

// The continuations run on the application object, which outlives the preview, so that a player
// whose opening ends after the preview has gone can still be released.
void RangePreview::openVideo(Duration start, std::function<void()> next) {
    VideoPlayerPtr player;
    QFuture<void> opened;
    try {
        player = services_.videoPlayer(VideoSource{media_.path, media_.isAsset});
        opened = player->initialise();
    } catch (...) {
        logFailure(QStringLiteral("vídeo não abriu:"), media_.path, std::current_exception());
        // The player is null when the factory itself failed, and set when `initialise` did.
        if (player) releaseVideoPlayer(media_.path, player);
        next();
        return;
    }
    QPointer<RangePreview> self(this);
    state::whenFinished(opened, QCoreApplication::instance(),
                        [self, player, start, path = media_.path, next = std::move(next)](QFuture<void> done) {
                            try {
                                settled(done);
                                // With the preview gone, the continuation holds the player and
                                // must release it; `next` is skipped because nobody is left to
                                // load for.
                                if (!self) {
                                    releaseVideoPlayer(path, player);
                                    return;
                                }
                                player->setLooping(false);
                                player->seekTo(millis(start));
                                // Stored only after the seek has worked, so a player that cannot
                                // be placed at the in-point is released below and does not make
                                // `canPlay` true.
                                self->video_ = player;
                                const qint64 duration = player->value().durationMs;
                                // A duration of zero counts as unknown and leaves `total_` empty,
                                // so that the waveform's duration can fill it.
                                if (duration > 0) self->total_ = std::chrono::milliseconds(duration);
                            } catch (...) {
                                logFailure(QStringLiteral("vídeo não abriu:"), path, std::current_exception());
                                releaseVideoPlayer(path, player);
                            }
                            next();
                        });
}

void RangePreview::openAudio(std::function<void()> next) {
    AudioPlayerPtr player;
    QFuture<void> opened;
    try {
        const std::optional<QString> file = services_.resolve(media_.path);
        // Thrown so that a path that is not allowed takes the same way out as a player that fails:
        // logged, then on to the waveform.
        if (!file) throw std::invalid_argument("[timeline] caminho de mídia não permitido");
        player = services_.audioPlayer();
        opened = player->load(*file);
    } catch (...) {
        logFailure(QStringLiteral("áudio não abriu:"), media_.path, std::current_exception());
        if (player) player->dispose();
        next();
        return;
    }
    QPointer<RangePreview> self(this);
    state::whenFinished(opened, QCoreApplication::instance(),
                        [self, player, path = media_.path, next = std::move(next)](QFuture<void> done) {
                            try {
                                // Failure is settled before the preview is looked at, so the
                                // player is disposed of on both paths: here when it did not open,
                                // below when it opened too late.
                                settled(done);
                            } catch (...) {
                                logFailure(QStringLiteral("áudio não abriu:"), path, std::current_exception());
                                player->dispose();
                                next();
                                return;
                            }
                            if (!self) {
                                player->dispose();
                                return;
                            }
                            self->audio_ = player;
                            if (const std::optional<qint64> duration = player->durationMs())
                                self->total_ = std::chrono::milliseconds(*duration);
                            next();
                        });
}

// Second step of `load`, reached with or without a player. Each way out emits `loaded`, since that
// signal is what ends the wait. Assets get no waveform.
void RangePreview::loadWaveform() {
    if (media_.isAsset) {
        emit loaded();
        return;
    }
    QFuture<WaveformPtr> asked;
    try {
        asked = services_.waveform(media_.path);
    } catch (...) {
        logFailure(QStringLiteral("sem forma de onda:"), media_.path, std::current_exception());
        emit loaded();
        return;
    }
    // The preview itself is the context here, unlike for the players: a late waveform holds
    // nothing that must be released.
    state::whenFinished(asked, this, [this](QFuture<WaveformPtr> done) {
        try {
            settled(done);
            waveform_ = done.result();
        } catch (...) {
            logFailure(QStringLiteral("sem forma de onda:"), media_.path, std::current_exception());
        }
        // The player's duration wins; the waveform's is used only when the player gave none.
        if (waveform_ && !total_) total_ = std::chrono::milliseconds(waveform_->durationMs);
        emit loaded();
    });
}

void RangePreview::play(Duration start, std::function<Duration()> end) {
    if (!canPlay()) return;
    playing_ = true;
    // Set before the first `changed`, so that listeners see the in-point and not the position left
    // from an earlier run.
    position_ = start;
    try {
        if (video_) {
            video_->seekTo(millis(start));
            video_->setVolume(1);
            video_->play();
        } else {
            audio_->seekTo(millis(start));
            audio_->play();
        }
    } catch (...) {
        logFailure(QStringLiteral("prévia não tocou:"), media_.path, std::current_exception());
        // `stop` undoes the playing state set above and emits `changed`, so a failed start looks
        // the same to listeners as a stopped one.
        stop();
        return;
    }
    // Polling begins only once the player has started. `end` is asked again at each poll, so
    // moving the out-point during playback takes effect at the next one.
    pollTimer_ = services_.clock->every(pollInterval, [this, end = std::move(end)] { poll(end); });
    emit changed();
}

void RangePreview::poll(const std::function<Duration()>& end) {
    std::optional<qint64> position;
    if (video_)
        position = video_->currentPosition();
    else if (audio_)
        position = audio_->positionMs();
    // Without a position this round is skipped, and the last known one stays.
    if (!position) return;
    position_ = std::chrono::milliseconds(*position);
    emit changed();
    // Last on purpose: `stop` drops the ticker that made this call. Being checked once per poll,
    // playback can run past the end by about one interval, 100 ms.
    if (position_ >= end()) stop();
}

void RangePreview::stop() {
    pollTimer_.reset();
    playing_ = false;
    pausePlayers();
    emit changed();
}

// Catches its own failures, so that `stop` still gets to emit `changed`.
void RangePreview::pausePlayers() {
    try {
        if (video_) video_->pause();
        if (audio_) audio_->pause();
    } catch (...) {
        logFailure(QStringLiteral("prévia não pausou:"), media_.path, std::current_exception());
    }
}

// The waveform service keeps a reference to the container and reads the cache at each call, so the
// container must outlive the services. The clock is read once, here.
RangePreview::Services rangePreviewServices(state::Container& container) {
    const MediaResolver resolve = engineMediaResolver(container);
    return {
        .videoPlayer = ffmpegPlayers(resolve),
        .audioPlayer = [] { return std::make_shared<FfmpegAudioPlayer>(); },
        .resolve = resolve,
        .waveform = [&container](const QString& path) { return container.read(waveformCacheProvider)->of(path); },
        .clock = container.read(editorClockProvider),
    };
}

}  // namespace brivon
