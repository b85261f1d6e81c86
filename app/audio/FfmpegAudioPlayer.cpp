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
    // The output's format; 0 when there is no output and nothing is decoded.
    int rate = 0;
    int channels = 0;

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
                                                                                    .audioRate = s.rate > 0 ? s.rate : 48000,
                                                                                    .audioChannels = s.channels > 0 ? s.channels : 2,
                                                                                    .firstAudioTrack = true});
    if (!decoder->hasAudio()) throw DecodeError("[audio] sem som: " + file.toStdString());
    {
        std::lock_guard lock(s.mutex);
        s.durationUs = decoder->durationUs();
    }
    s.opening.finish();
    if (s.rate <= 0) return;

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

FfmpegAudioPlayer::FfmpegAudioPlayer() : shared_(std::make_shared<Shared>()) {}

FfmpegAudioPlayer::~FfmpegAudioPlayer() {
    output_.reset();
    shared_->requestStop();
    if (worker_.joinable()) worker_.join();
}

QFuture<void> FfmpegAudioPlayer::load(const QString& file) {
    if (disposed_) return failedFuture<void>(std::make_exception_ptr(std::logic_error("[audio] player descartado")));
    output_.reset();
    // The old file's thread ends on its own; only a background task waits for it.
    shared_->requestStop();
    joinLater(std::move(worker_));
    shared_ = std::make_shared<Shared>();
    if (const auto output = AudioOutputFeed::defaultOutput()) {
        shared_->rate = output->format.sampleRate();
        shared_->channels = output->format.channelCount();
    }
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
}

void FfmpegAudioPlayer::play() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->clock.start()) return;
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

QFuture<void> FfmpegAudioPlayer::dispose() {
    disposed_ = true;
    output_.reset();
    shared_->requestStop();
    return joinLater(std::move(worker_));
}

// The output stream exists only while the player is heard, so paused and silent players hold no
// stream on the sound server.
void FfmpegAudioPlayer::updateOutput() {
    const bool heard = !disposed_ && volume_ > 0 && shared_->rate > 0 && isPlaying();
    if (!heard) {
        output_.reset();
        return;
    }
    if (!output_) {
        const auto output = AudioOutputFeed::defaultOutput();
        if (!output || output->format.sampleRate() != shared_->rate || output->format.channelCount() != shared_->channels)
            return;
        const std::shared_ptr<Shared> shared = shared_;
        output_ = std::make_unique<AudioOutputFeed>(*output, [shared](float* mix, qint64 frames, qint64 latencyUs) {
            std::lock_guard lock(shared->mutex);
            if (!shared->clock.playing) return;
            takeDueAudio(shared->audio, shared->clockLocked() + latencyUs, mix, frames, shared->channels, shared->rate);
            shared->wake.notify_all();
        });
    }
    output_->setVolume(volume_);
}

}  // namespace brivon
