#include "FfmpegVideoPlayer.h"

#include "AudioChunk.h"
#include "AudioOutputFeed.h"
#include "DecoderControl.h"
#include "PicturePool.h"
#include "VideoDecoder.h"
#include "state/ErrorText.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

namespace brivon {

namespace {

struct QueuedFrame {
    qint64 timeUs = 0;
    QImage image;
    quint64 generation = 0;
};

// Sound decoded ahead is kept for at most this long.
constexpr qint64 audioAheadUs = 1'500'000;

}  // namespace

struct FfmpegVideoPlayer::Shared : DecoderControl {
    bool looping = false;
    bool audioActive = false;

    // Set once the first picture is ready: until then the video counts as not opened.
    std::atomic<bool> opened = false;
    // Decoding gave up, while opening or after the first picture: nothing more comes, a seek
    // asked for is never taken, and an opened video shows as failed from then on.
    std::atomic<bool> failed = false;
    // The container's duration, or the length of one pass once the stream has ended, when that
    // is longer or the container gives none.
    qint64 durationUs = 0;
    // How long one picture shows: the stream's frame interval.
    qint64 frameSpanUs = 33'333;
    // Bumped by every item the decoding thread reads and every seek it takes.
    std::atomic<quint64> progress = 0;
    QSize size;
    bool hasAudio = false;
    int audioRate = 0;
    int audioChannels = 0;

    // The media clock counts every loop; the decoder reads it too, so that frames the clock has
    // passed go even when nobody draws them.
    qint64 clockLocked() const {
        qint64 now = clock.now();
        if (!looping && durationUs > 0) now = std::min(now, durationUs);
        return now;
    }
    // Where in the video the clock is, counting from the start of the current loop; a video that
    // does not loop stays at its end.
    qint64 positionLocked() const {
        const qint64 now = clockLocked();
        return durationUs > 0 && looping ? now % durationUs : now;
    }
    // Where the pass the decoder reads began on the clock; it moves on when a loop starts over.
    qint64 loopBase = 0;

    std::deque<QueuedFrame> frames;
    std::atomic<quint64> serial = 0;

    // A picture decoded ahead for a seek that is likely to come.
    struct Cue {
        // None asked for: -1.
        qint64 targetUs = -1;
        // Bumped whenever the target changes or the picture is taken, so that the decoding thread
        // starts over.
        quint64 request = 0;
        bool ready = false;
        qint64 frameUs = 0;
        qint64 spanUs = 0;
        QImage image;
        // Decoded with the sound on: the sound from the cued time on, to be played after it.
        bool withAudio = false;
        std::deque<AudioChunk> audio;
    } cue;
    // The pending seek is served from the cue: the decoding thread goes on with the decoder that
    // decoded it, from the cued picture (shown already) or, for a seek into the picture after it,
    // skipping to the seek's target (servedSkipBeforeUs).
    bool seekServed = false;
    qint64 servedSkipBeforeUs = 0;
};

namespace {

using Shared = FfmpegVideoPlayer::Shared;

// The opening succeeds with the first picture.
void opened(Shared& s) {
    s.opened = true;
    s.opening.finish();
}

// What the decoding thread has done towards the cue of one request.
struct CueWork {
    quint64 request = 0;
    // The player's sound is on: the cue's is kept.
    bool audio = false;
    bool sought = false;
    // Its picture is decoded, or there is none to decode.
    bool done = false;
    // The sound decoded so far that ends after the cued time.
    std::deque<AudioChunk> sound;
};

// Keeps at most the span of sound decoded ahead.
void boundSound(std::deque<AudioChunk>& chunks) {
    while (chunks.size() > 1 && chunks.back().timeUs - chunks.front().timeUs > audioAheadUs) chunks.pop_front();
}

// Whether a cue waits for its picture, with the mutex held.
bool cueDue(const Shared& s, const CueWork& work) {
    return s.cue.targetUs >= 0 && !s.cue.ready && !(work.request == s.cue.request && work.done);
}

void decodeLoop(Shared& s, const QString& path) {
    const VideoDecoder::Options options{.video = true,
                                        .audio = s.audioRate > 0,
                                        .audioRate = s.audioRate,
                                        .audioChannels = s.audioChannels,
                                        .threads = 4};
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(path.toStdString(), options);
    if (!decoder->hasVideo()) throw DecodeError("[video] sem fluxo de vídeo: " + path.toStdString());
    const double rate = decoder->frameRate();
    const qint64 frameUs = rate > 0 ? static_cast<qint64>(1e6 / rate) : 33'333;
    {
        std::lock_guard lock(s.mutex);
        s.durationUs = decoder->durationUs();
        s.frameSpanUs = frameUs;
        s.size = QSize(decoder->width(), decoder->height());
        s.hasAudio = decoder->hasAudio();
    }
    qint64 loopBase = 0;
    qint64 skipBefore = 0;
    // How far the current pass through the file has reached, for files that do not tell their length.
    qint64 passEnd = 0;
    quint64 generation = 0;
    bool failed = false;
    // The last frame passed over on the way to a seek's target, if any, and whether one was kept
    // since. Plain values: GCC 12 takes an optional's guarded read for one of uninitialised storage.
    bool skipped = false;
    qint64 lastSkippedUs = 0;
    bool keptSinceSeek = true;
    const std::shared_ptr<PicturePool> pictures = PicturePool::create();
    // The second decoder, open while there is a cue, and its work on the cue of now.
    std::unique_ptr<VideoDecoder> cueDecoder;
    CueWork cueWork;
    for (;;) {
        std::unique_lock lock(s.mutex);
        const auto decodesAhead = [&s] { return !s.ended && s.frames.size() < FfmpegVideoPlayer::queuedFrames; };
        for (;;) {
            if (s.stop) return;
            // Frames the clock has passed give way, keeping the last one reached.
            const qint64 now = s.clockLocked();
            while (s.frames.size() >= 2 && s.frames[1].timeUs <= now) s.frames.pop_front();
            if (s.seekPending || decodesAhead() || cueDue(s, cueWork) || (s.cue.targetUs < 0 && cueDecoder)) break;
            s.wake.wait_for(lock, std::chrono::milliseconds(10));
        }
        if (s.seekPending && std::exchange(s.seekServed, false)) {
            // The decoder that decoded the cued picture stands just after it.
            s.takeSeekLocked(generation);
            s.loopBase = 0;
            skipBefore = std::exchange(s.servedSkipBeforeUs, 0);
            lock.unlock();
            std::swap(decoder, cueDecoder);
            cueWork = {};
            failed = false;
            loopBase = 0;
            skipped = false;
            keptSinceSeek = skipBefore == 0;
            passEnd = 0;
            continue;
        }
        if (s.seekPending) {
            const qint64 target = s.takeSeekLocked(generation);
            s.loopBase = 0;
            lock.unlock();
            try {
                decoder->seek(target);
                failed = false;
            } catch (const DecodeError& error) {
                qWarning().noquote() << QString::fromStdString(error.what());
            }
            ++s.progress;
            loopBase = 0;
            skipBefore = target;
            skipped = false;
            keptSinceSeek = false;
            continue;
        }
        if (s.cue.targetUs < 0 && cueDecoder) {
            // No seam ahead: the second decoder's memory goes.
            lock.unlock();
            cueDecoder.reset();
            cueWork = {};
            continue;
        }
        if (!decodesAhead()) {
            // The frames ahead are there: the cue's turn, one item at a time. Sound turned on or off
            // meanwhile starts it over.
            if (cueWork.request != s.cue.request || cueWork.audio != s.audioActive)
                cueWork = {.request = s.cue.request, .audio = s.audioActive};
            const qint64 target = s.cue.targetUs;
            lock.unlock();
            try {
                if (!cueDecoder) cueDecoder = VideoDecoder::open(path.toStdString(), options);
                // While the player sounds, the cue's sound is kept for after the seek it serves.
                cueDecoder->setAudioEnabled(cueWork.audio);
                if (!std::exchange(cueWork.sought, true)) {
                    cueDecoder->seek(target);
                    continue;
                }
                const VideoDecoder::Item item = cueDecoder->next();
                if (item == VideoDecoder::Item::end) {
                    cueWork.done = true;
                } else if (item == VideoDecoder::Item::audioChunk) {
                    const std::vector<float>& samples = cueDecoder->audioSamples();
                    const auto frames = static_cast<qint64>(samples.size() / static_cast<std::size_t>(s.audioChannels));
                    if (cueDecoder->audioTimeUs() + frames * 1'000'000 / s.audioRate > target) {
                        cueWork.sound.push_back({cueDecoder->audioTimeUs(), samples, 0});
                        boundSound(cueWork.sound);
                    }
                } else if (item == VideoDecoder::Item::videoFrame && cueDecoder->frameTimeUs() + frameUs > target) {
                    QImage image = pictures->picture(cueDecoder->width(), cueDecoder->height());
                    if (!image.isNull())
                        cueDecoder->copyFrame(image.bits(), static_cast<int>(image.bytesPerLine()));
                    cueWork.done = true;
                    std::lock_guard relock(s.mutex);
                    if (!image.isNull() && s.cue.request == cueWork.request)
                        s.cue = {.targetUs = target, .request = s.cue.request, .ready = true,
                                 .frameUs = cueDecoder->frameTimeUs(), .spanUs = frameUs, .image = std::move(image),
                                 .withAudio = cueWork.audio, .audio = std::move(cueWork.sound)};
                }
            } catch (const DecodeError& error) {
                // A file the second decoder cannot read is sought as usual.
                qWarning().noquote() << QString::fromStdString(error.what());
                cueWork.done = true;
            }
            continue;
        }
        const bool audioOn = s.audioActive;
        const bool looping = s.looping;
        const qint64 duration = s.durationUs;
        lock.unlock();

        decoder->setAudioEnabled(audioOn);
        VideoDecoder::Item item = VideoDecoder::Item::end;
        try {
            item = failed ? VideoDecoder::Item::end : decoder->next();
        } catch (const DecodeError& error) {
            // Before the first picture a damaged file is a video that cannot be played.
            if (!s.opened) throw;
            qWarning().noquote() << QString::fromStdString(error.what());
            failed = true;
        }
        ++s.progress;
        if (item == VideoDecoder::Item::videoFrame) {
            passEnd = std::max(passEnd, decoder->frameTimeUs() + frameUs);
            const qint64 time = loopBase + decoder->frameTimeUs();
            // Frames that end before a seek's target are decoded only to reach it.
            if (time + frameUs <= skipBefore) {
                skipped = true;
                lastSkippedUs = decoder->frameTimeUs();
                continue;
            }
            QImage image = pictures->picture(decoder->width(), decoder->height());
            if (image.isNull())
                throw DecodeError("[video] sem memória para quadros de " + std::to_string(decoder->width()) + " × " +
                                  std::to_string(decoder->height()));
            decoder->copyFrame(image.bits(), static_cast<int>(image.bytesPerLine()));
            {
                std::lock_guard relock(s.mutex);
                if (generation != s.generation) continue;
                s.frames.push_back({time, std::move(image), generation});
                ++s.serial;
            }
            keptSinceSeek = true;
            if (!s.opened) opened(s);
        } else if (item == VideoDecoder::Item::audioChunk) {
            const qint64 start = decoder->audioTimeUs();
            const auto frames = static_cast<qint64>(decoder->audioSamples().size() / static_cast<std::size_t>(s.audioChannels));
            passEnd = std::max(passEnd, start + frames * 1'000'000 / s.audioRate);
            const qint64 time = loopBase + start;
            std::lock_guard relock(s.mutex);
            if (generation != s.generation || !s.audioActive) continue;
            s.audio.push_back({time, decoder->audioSamples(), 0});
            boundSound(s.audio);
        } else {
            // Pictures skipped on the way to a seek past the end (passEnd) show that the file has
            // some: a looping video then starts over as it does once opened.
            if (!s.opened && (passEnd == 0 || !looping))
                throw DecodeError("[video] nenhum quadro legível em " + path.toStdString());
            // The end of the stream decides where a loop starts again, whatever the container
            // said of its length.
            const qint64 length = std::max(duration, passEnd);
            if (length > duration) {
                std::lock_guard relock(s.mutex);
                s.durationUs = length;
            }
            // Whether it starts over is decided under the lock: a player told to stop at its end
            // meanwhile never gets pictures of a next pass.
            std::unique_lock relock(s.mutex);
            if (generation == s.generation && s.looping && length > 0 && !failed) {
                s.loopBase = loopBase + length;
                relock.unlock();
                try {
                    decoder->seek(0);
                    loopBase += length;
                    skipBefore = loopBase;
                    passEnd = 0;
                    keptSinceSeek = true;
                    continue;
                } catch (const DecodeError& error) {
                    qWarning().noquote() << QString::fromStdString(error.what());
                }
                relock.lock();
                s.loopBase = loopBase;
            }
            // A seek at or past the last picture of a video that does not loop shows that picture.
            if (!keptSinceSeek && skipped && !s.looping && !failed && generation == s.generation) {
                const qint64 last = lastSkippedUs;
                relock.unlock();
                skipped = false;
                try {
                    decoder->seek(last);
                    skipBefore = last;
                    continue;
                } catch (const DecodeError& error) {
                    qWarning().noquote() << QString::fromStdString(error.what());
                }
                relock.lock();
            }
            s.ended = true;
        }
    }
}

// Nothing leaves the decoding thread: before the first picture a failure is the opening's, after
// it the video shows as failed, with one log line.
void decodeThread(const std::shared_ptr<Shared>& s, const QString& path) {
    try {
        decodeLoop(*s, path);
        if (!s->opening.future().isFinished())
            throw DecodeError("[video] reprodução encerrada antes do primeiro quadro: " + path.toStdString());
    } catch (...) {
        s->failed = true;
        if (s->failOpening(std::current_exception())) return;
        qWarning().noquote() << QStringLiteral("[video] %1: %2").arg(path, state::errorText(std::current_exception()));
        ++s->serial;
    }
}

}  // namespace

FfmpegVideoPlayer::FfmpegVideoPlayer(QString path, Sound sound, std::shared_ptr<SoundOutput> output)
    : path_(std::move(path)), sound_(sound), output_(std::move(output)), shared_(std::make_shared<Shared>()) {}

FfmpegVideoPlayer::~FfmpegVideoPlayer() {
    audio_.reset();
    shared_->requestStop();
    if (worker_.joinable()) worker_.join();
}

QFuture<void> FfmpegVideoPlayer::initialise() {
    if (!started_) {
        started_ = true;
        shared_->opening.start();
        // Sound is decoded in the output's one format, whatever device the server plays it on.
        if (sound_ == Sound::played) {
            shared_->audioRate = AudioOutputFeed::rate;
            shared_->audioChannels = AudioOutputFeed::channels;
        }
        try {
            worker_ = std::thread(decodeThread, shared_, path_);
        } catch (...) {
            shared_->failed = true;
            shared_->failOpening(std::current_exception());
        }
    }
    return shared_->opening.future();
}

qint64 FfmpegVideoPlayer::clockUs() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->clockLocked();
}

void FfmpegVideoPlayer::setLooping(bool looping) {
    {
        std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        // A video that ended before it was asked to loop starts over.
        if (looping && !s.looping) s.ended = false;
        // One that has started over already goes back to where it is in its pass, and pictures of
        // that next pass go.
        if (!looping && s.looping && (s.loopBase > 0 || (s.durationUs > 0 && s.clock.now() >= s.durationUs))) {
            s.requestSeekLocked(s.positionLocked());
            s.seekServed = false;
            s.frames.clear();
        }
        s.looping = looping;
    }
    shared_->wake.notify_all();
}

void FfmpegVideoPlayer::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    updateAudio();
}

void FfmpegVideoPlayer::setSpeed(double speed) {
    if (!(speed > 0) || !std::isfinite(speed)) throw std::invalid_argument("[video] velocidade inválida");
    std::lock_guard lock(shared_->mutex);
    shared_->clock.moveTo(shared_->clockLocked());
    shared_->clock.speed = speed;
}

void FfmpegVideoPlayer::play() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->clock.start()) return;
        ++shared_->soundCuts;
    }
    shared_->wake.notify_all();
    if (audio_) audio_->pullNow();
}

void FfmpegVideoPlayer::pause() {
    std::lock_guard lock(shared_->mutex);
    shared_->clock.stopAt(shared_->clockLocked());
}

void FfmpegVideoPlayer::seekTo(qint64 positionMs) {
    seekToUs(std::clamp<qint64>(positionMs, 0, std::numeric_limits<qint64>::max() / 1000) * 1000);
}

void FfmpegVideoPlayer::seekToUs(qint64 us) {
    const qint64 target = std::max<qint64>(us, 0);
    {
        std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        s.requestSeekLocked(target);
        s.frames.clear();
        // A seek within the cued picture shows it at once; one within the picture after it (a seek
        // made a little late) goes on from there, that picture next. The cue's sound goes on (what
        // is behind the clock is skipped), and a cue decoded without sound serves no seek that
        // should sound.
        Shared::Cue& cue = s.cue;
        const bool within = cue.frameUs <= target && target < cue.frameUs + cue.spanUs;
        const bool justAfter = cue.frameUs + cue.spanUs <= target && target < cue.frameUs + 2 * cue.spanUs;
        s.seekServed = cue.ready && (within || justAfter) && (cue.withAudio || !s.audioActive);
        s.servedSkipBeforeUs = s.seekServed && justAfter ? target : 0;
        if (s.seekServed) {
            if (within) {
                s.frames.push_back({cue.frameUs, std::move(cue.image), s.generation});
                ++s.serial;
            }
            if (s.audioActive) s.audio = std::move(cue.audio);
            cue = {.request = cue.request + 1};
        }
    }
    shared_->wake.notify_all();
    // The sound of the old place stops now, not at the output's next request.
    if (audio_) audio_->pullNow();
}

void FfmpegVideoPlayer::cue(std::optional<qint64> us) {
    const qint64 target = us ? std::max<qint64>(*us, 0) : -1;
    {
        std::lock_guard lock(shared_->mutex);
        Shared::Cue& cue = shared_->cue;
        if (cue.targetUs == target) return;
        cue = {.targetUs = target, .request = cue.request + 1};
    }
    shared_->wake.notify_all();
}

bool FfmpegVideoPlayer::cued() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->cue.ready;
}

std::vector<std::pair<qint64, qint64>> FfmpegVideoPlayer::queuedSound() const {
    std::lock_guard lock(shared_->mutex);
    return soundSpans(shared_->audio, shared_->audioChannels, shared_->audioRate);
}

std::optional<qint64> FfmpegVideoPlayer::currentPosition() {
    const std::optional<qint64> us = positionUs();
    if (!us) return std::nullopt;
    return *us / 1000;
}

std::optional<qint64> FfmpegVideoPlayer::positionUs() const {
    if (!shared_->opened) return std::nullopt;
    std::lock_guard lock(shared_->mutex);
    return shared_->positionLocked();
}

bool FfmpegVideoPlayer::seeking() const {
    if (shared_->failed) return false;
    std::lock_guard lock(shared_->mutex);
    if (shown_.generation == shared_->generation) return false;
    // A seek served from the cue has its picture before the decoding thread has taken it.
    if (std::any_of(shared_->frames.begin(), shared_->frames.end(),
                    [&](const QueuedFrame& frame) { return frame.generation == shared_->generation; }))
        return false;
    return shared_->seekPending || !shared_->ended;
}

bool FfmpegVideoPlayer::showsPictureOfPosition() const {
    if (shown_.image.isNull() || shared_->failed) return false;
    std::lock_guard lock(shared_->mutex);
    const Shared& s = *shared_;
    if (shown_.generation != s.generation || s.seekPending) return false;
    const qint64 now = s.clockLocked();
    // A place before any picture shows the one the seek landed on.
    if (shown_.timeUs > now) return shown_.landed;
    if (now < shown_.timeUs + s.frameSpanUs) return true;
    // Past its span it is still the one when no later picture comes at or before the clock: a gap
    // in the stream, or its last picture.
    const auto next = std::find_if(s.frames.begin(), s.frames.end(),
                                   [&](const QueuedFrame& frame) { return frame.generation == s.generation; });
    if (next != s.frames.end()) return next->timeUs > now;
    return s.ended;
}

quint64 FfmpegVideoPlayer::decodeProgress() const {
    return shared_->progress.load();
}

VideoPlayerValue FfmpegVideoPlayer::value() const {
    VideoPlayerValue v{.volume = volume_};
    std::lock_guard lock(shared_->mutex);
    v.playing = shared_->clock.playing;
    v.speed = shared_->clock.speed;
    if (shared_->opened && !shared_->failed && !released_) {
        v.initialised = true;
        v.durationMs = shared_->durationUs / 1000;
        v.size = shared_->size;
        v.positionMs = shared_->positionLocked() / 1000;
    }
    return v;
}

QFuture<void> FfmpegVideoPlayer::release() {
    released_ = true;
    audio_.reset();
    shared_->requestStop();
    return joinLater(std::move(worker_));
}

QImage FfmpegVideoPlayer::currentFrame() {
    const qint64 now = clockUs();
    {
        std::lock_guard lock(shared_->mutex);
        auto& frames = shared_->frames;
        // After a seek the first frame of the new place replaces whatever was shown.
        if (shown_.generation != shared_->generation && !frames.empty()) {
            shown_ = {std::move(frames.front().image), frames.front().timeUs, frames.front().generation, true};
            frames.pop_front();
        }
        while (!frames.empty() && frames.front().timeUs <= now) {
            shown_ = {std::move(frames.front().image), frames.front().timeUs, frames.front().generation, false};
            frames.pop_front();
        }
        if (shown_.image.isNull() && !frames.empty())
            shown_ = {frames.front().image, frames.front().timeUs, frames.front().generation, true};
    }
    shared_->wake.notify_all();
    return shown_.image;
}

QImage FfmpegVideoPlayer::upcomingFrame() const {
    std::lock_guard lock(shared_->mutex);
    const auto& frames = shared_->frames;
    if (shown_.image.isNull() || frames.empty() || frames.front().generation != shown_.generation) return {};
    return frames.front().image;
}

quint64 FfmpegVideoPlayer::frameSerial() const {
    return shared_->serial.load();
}

void FfmpegVideoPlayer::updateAudio() {
    const bool wanted = volume_ > 0 && !released_ && shared_->opened && shared_->hasAudio && shared_->audioRate > 0;
    {
        std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        Shared::Cue& cue = s.cue;
        if (wanted && !s.audioActive) {
            // A cue decoded silent is decoded again with its sound.
            if (cue.ready && !cue.withAudio) cue = {.targetUs = cue.targetUs, .request = cue.request + 1};
            // The pictures ahead of a still clock were decoded without their sound: its place is
            // decoded again with it, so that it sounds from there once the clock runs (a clip
            // about to start, held at its in-point). The picture shown stays meanwhile.
            if (!s.clock.playing) {
                s.requestSeekLocked(s.positionLocked());
                s.seekServed = false;
                s.frames.clear();
            }
        }
        s.audioActive = wanted;
        if (!wanted) s.audio.clear();
    }
    shared_->wake.notify_all();
    if (!wanted) {
        audio_.reset();
        return;
    }
    if (!audio_) {
        if (!output_) output_ = SoundOutput::shared();
        const std::shared_ptr<Shared> shared = shared_;
        audio_ = std::make_unique<AudioOutputFeed>(output_, [shared, cursor = SoundCursor{}](const AudioOutputFeed::Pull& pull) mutable {
            std::lock_guard lock(shared->mutex);
            const bool playing = shared->clock.playing && std::abs(shared->clock.speed - 1) <= 0.01;
            return fillFromQueue(shared->audio, cursor, shared->soundCuts, shared->clockLocked(), playing, pull);
        });
    }
    audio_->setVolume(volume_);
}

}  // namespace brivon
