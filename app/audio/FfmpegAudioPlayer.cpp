#include "FfmpegAudioPlayer.h"

#include "VideoDecoder.h"
#include "media/BackgroundTask.h"
#include "render/video/AudioChunk.h"
#include "render/video/AudioOutputFeed.h"
#include "render/video/DecoderControl.h"
#include "state/ErrorText.h"

#include <QDebug>

#include <chrono>

namespace brivon {

namespace {

// How far ahead of the clock sound is decoded.
constexpr qint64 decodeAheadUs = 1'000'000;

}  // namespace

struct FfmpegAudioPlayer::Shared : DecoderControl {
    qint64 durationUs = 0;
    // Decoded in the output's one format, whatever device the server plays it on.
    static constexpr int rate = AudioOutputFeed::rate;
    static constexpr int channels = AudioOutputFeed::channels;

    qint64 clockLocked() const {
        const qint64 now = clock.now();
        return durationUs > 0 ? std::min(now, durationUs) : now;
    }
    qint64 bufferedUntilLocked() const {
        if (audio.empty()) return clockLocked();
        const AudioChunk& last = audio.back();
        return last.timeUs + static_cast<qint64>(last.samples.size() / static_cast<std::size_t>(channels)) * 1'000'000 / rate;
    }
};

namespace {

using Shared = FfmpegAudioPlayer::Shared;

void decodeLoop(Shared& s, const QString& file) {
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(file.toStdString(), {.video = false,
                                                                                    .audio = true,
                                                                                    .audioRate = Shared::rate,
                                                                                    .audioChannels = Shared::channels,
                                                                                    .firstAudioTrack = true});
    if (!decoder->hasAudio()) throw DecodeError("[audio] sem som: " + file.toStdString());
    {
        std::lock_guard lock(s.mutex);
        s.durationUs = decoder->durationUs();
    }
    s.opening.finish();

    quint64 generation = 0;
    qint64 skipBefore = 0;
    for (;;) {
        std::unique_lock lock(s.mutex);
        // The clock moves on its own, so the wait is short.
        while (!s.stop && !s.seekPending && (s.ended || s.bufferedUntilLocked() - s.clockLocked() >= decodeAheadUs))
            s.wake.wait_for(lock, std::chrono::milliseconds(20));
        if (s.stop) return;
        if (s.seekPending) {
            const qint64 target = s.takeSeekLocked(generation);
            lock.unlock();
            try {
                decoder->seek(target);
            } catch (const DecodeError& error) {
                qWarning().noquote() << QString::fromStdString(error.what());
            }
            skipBefore = target;
            continue;
        }
        lock.unlock();
        VideoDecoder::Item item = VideoDecoder::Item::end;
        try {
            item = decoder->next();
        } catch (const DecodeError& error) {
            qWarning().noquote() << QString::fromStdString(error.what());
        }
        std::lock_guard relock(s.mutex);
        if (generation != s.generation) continue;
        if (item != VideoDecoder::Item::audioChunk) {
            s.ended = true;
            continue;
        }
        const std::vector<float>& samples = decoder->audioSamples();
        const qint64 time = decoder->audioTimeUs();
        const qint64 end = time + static_cast<qint64>(samples.size() / static_cast<std::size_t>(s.channels)) * 1'000'000 / s.rate;
        // Sound before a seek's target, or that the clock has passed, is decoded only to reach
        // where the clock is.
        if (end <= skipBefore || end <= s.clockLocked()) continue;
        s.audio.push_back({time, samples, 0});
        // Sound nobody took while no stream played goes once the clock has passed it.
        while (s.audio.size() > 1 && s.audio[1].timeUs < s.clockLocked()) s.audio.pop_front();
    }
}

// Nothing leaves the decoding thread: a failure before the file is open is the load's, a later
// one silences the player, with one log line.
void decodeThread(const std::shared_ptr<Shared>& s, const QString& file) {
    try {
        decodeLoop(*s, file);
    } catch (...) {
        if (s->failOpening(std::current_exception())) return;
        qWarning().noquote() << QStringLiteral("[audio] %1: %2").arg(file, state::errorText(std::current_exception()));
        std::lock_guard lock(s->mutex);
        s->audio.clear();
        s->ended = true;
    }
}

}  // namespace

FfmpegAudioPlayer::FfmpegAudioPlayer(std::shared_ptr<SoundOutput> output)
    : shared_(std::make_shared<Shared>()), output_(std::move(output)) {}

FfmpegAudioPlayer::~FfmpegAudioPlayer() {
    feed_.reset();
    shared_->requestStop();
    if (worker_.joinable()) worker_.join();
}

QFuture<void> FfmpegAudioPlayer::load(const QString& file) {
    if (disposed_) return failedFuture<void>(std::make_exception_ptr(std::logic_error("[audio] player descartado")));
    feed_.reset();
    // The old file's thread ends on its own; only a background task waits for it.
    shared_->requestStop();
    joinLater(std::move(worker_));
    shared_ = std::make_shared<Shared>();
    shared_->opening.start();
    QFuture<void> opened = shared_->opening.future();
    try {
        worker_ = std::thread(decodeThread, shared_, file);
    } catch (...) {
        shared_->failOpening(std::current_exception());
        return opened;
    }
    updateOutput();
    return opened;
}

void FfmpegAudioPlayer::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    updateOutput();
}

void FfmpegAudioPlayer::seekTo(qint64 positionMs) {
    const qint64 target = std::max<qint64>(positionMs, 0) * 1000;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->requestSeekLocked(target);
    }
    shared_->wake.notify_all();
    // The sound of the old place stops now, not at the output's next request.
    if (feed_) feed_->pullNow();
}

void FfmpegAudioPlayer::play() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->clock.start()) return;
        ++shared_->soundCuts;
    }
    shared_->wake.notify_all();
    updateOutput();
}

void FfmpegAudioPlayer::pause() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->clock.stopAt(shared_->clockLocked())) return;
    }
    updateOutput();
}

bool FfmpegAudioPlayer::isPlaying() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->clock.playing;
}

qint64 FfmpegAudioPlayer::positionMs() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->clockLocked() / 1000;
}

std::optional<qint64> FfmpegAudioPlayer::durationMs() const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->durationUs <= 0) return std::nullopt;
    return shared_->durationUs / 1000;
}

std::vector<std::pair<qint64, qint64>> FfmpegAudioPlayer::queuedSound() const {
    std::lock_guard lock(shared_->mutex);
    return soundSpans(shared_->audio, Shared::channels, Shared::rate);
}

QFuture<void> FfmpegAudioPlayer::dispose() {
    disposed_ = true;
    feed_.reset();
    shared_->requestStop();
    return joinLater(std::move(worker_));
}

// The output stream exists only while the player is heard, so paused and silent players hold no
// stream on the sound server.
void FfmpegAudioPlayer::updateOutput() {
    const bool heard = !disposed_ && volume_ > 0 && isPlaying();
    if (!heard) {
        feed_.reset();
        return;
    }
    if (!feed_) {
        if (!output_) output_ = SoundOutput::shared();
        const std::shared_ptr<Shared> shared = shared_;
        feed_ = std::make_unique<AudioOutputFeed>(output_, [shared, cursor = SoundCursor{}](const AudioOutputFeed::Pull& pull) mutable {
            std::lock_guard lock(shared->mutex);
            const AudioOutputFeed::Filled filled =
                fillFromQueue(shared->audio, cursor, shared->soundCuts, shared->clockLocked(), shared->clock.playing, pull);
            shared->wake.notify_all();
            return filled;
        });
    }
    feed_->setVolume(volume_);
}

}  // namespace brivon
