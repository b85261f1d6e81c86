#include "FfmpegVideoPlayer.h"

#include "VideoDecoder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QPromise>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace brivon {

namespace {

struct QueuedFrame {
    qint64 timeUs = 0;
    QImage image;
    quint64 generation = 0;
};

struct AudioChunk {
    qint64 timeUs = 0;
    std::vector<float> samples;
    std::size_t offset = 0;
};

// Sound decoded ahead is kept for at most this long.
constexpr qint64 audioAheadUs = 1'500'000;
// Sound this far from the clock is dropped or waited for.
constexpr qint64 audioSlackUs = 40'000;

}  // namespace

struct FfmpegVideoPlayer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool seekPending = false;
    qint64 seekTargetUs = 0;
    quint64 generation = 0;
    bool looping = false;
    bool audioActive = false;
    bool ended = false;

    // Known once opened.
    std::atomic<bool> opened = false;
    qint64 durationUs = 0;
    QSize size;
    bool hasAudio = false;
    int audioRate = 0;
    int audioChannels = 0;

    // The media clock in microseconds, counting every loop; set on the UI thread, read by the
    // decoder too, so that frames the clock has passed go even when nobody draws them.
    qint64 anchorUs = 0;
    std::chrono::steady_clock::time_point anchorTime = std::chrono::steady_clock::now();
    bool playing = false;
    double speed = 1;

    qint64 clockLocked() const {
        if (!playing) return anchorUs;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - anchorTime)
                .count();
        qint64 now = anchorUs + static_cast<qint64>(static_cast<double>(elapsed) * speed);
        if (!looping && durationUs > 0) now = std::min(now, durationUs);
        return now;
    }

    std::deque<QueuedFrame> frames;
    std::deque<AudioChunk> audio;
    std::atomic<quint64> serial = 0;
    QPromise<void> opening;
};

namespace {

void decodeLoop(const std::shared_ptr<FfmpegVideoPlayer::Shared>& s, const QString& path) {
    std::unique_ptr<VideoDecoder> decoder;
    try {
        decoder = VideoDecoder::open(path.toStdString(), {.video = true,
                                                          .audio = s->audioRate > 0,
                                                          .audioRate = s->audioRate,
                                                          .audioChannels = s->audioChannels,
                                                          .threads = 4});
        if (!decoder->hasVideo()) throw DecodeError("[video] sem fluxo de vídeo: " + path.toStdString());
    } catch (...) {
        s->opening.setException(std::current_exception());
        s->opening.finish();
        return;
    }
    {
        std::lock_guard lock(s->mutex);
        s->durationUs = decoder->durationUs();
        s->size = QSize(decoder->width(), decoder->height());
        s->hasAudio = decoder->hasAudio();
    }
    s->opened = true;
    s->opening.finish();

    const double rate = decoder->frameRate();
    const qint64 frameUs = rate > 0 ? static_cast<qint64>(1e6 / rate) : 33'333;
    qint64 loopBase = 0;
    qint64 skipBefore = 0;
    quint64 generation = 0;
    bool failed = false;
    for (;;) {
        std::unique_lock lock(s->mutex);
        for (;;) {
            if (s->stop) return;
            // Frames the clock has passed give way, keeping the last one reached.
            const qint64 now = s->clockLocked();
            while (s->frames.size() >= 2 && s->frames[1].timeUs <= now) s->frames.pop_front();
            if (s->seekPending || (!s->ended && s->frames.size() < FfmpegVideoPlayer::queuedFrames)) break;
            s->wake.wait_for(lock, std::chrono::milliseconds(10));
        }
        if (s->seekPending) {
            const qint64 target = s->seekTargetUs;
            generation = s->generation;
            s->seekPending = false;
            s->ended = false;
            lock.unlock();
            try {
                decoder->seek(target);
                failed = false;
            } catch (const DecodeError& error) {
                qWarning().noquote() << QString::fromStdString(error.what());
            }
            loopBase = 0;
            skipBefore = target;
            continue;
        }
        const bool audioOn = s->audioActive;
        const bool looping = s->looping;
        const qint64 duration = s->durationUs;
        lock.unlock();

        decoder->setAudioEnabled(audioOn);
        VideoDecoder::Item item = VideoDecoder::Item::end;
        try {
            item = failed ? VideoDecoder::Item::end : decoder->next();
        } catch (const DecodeError& error) {
            qWarning().noquote() << QString::fromStdString(error.what());
            failed = true;
        }
        if (item == VideoDecoder::Item::videoFrame) {
            const qint64 time = loopBase + decoder->frameTimeUs();
            // Frames that end before a seek's target are decoded only to reach it.
            if (time + frameUs <= skipBefore) continue;
            QImage image(decoder->width(), decoder->height(), QImage::Format_RGB32);
            if (image.isNull()) continue;
            decoder->copyFrame(image.bits(), static_cast<int>(image.bytesPerLine()));
            std::lock_guard relock(s->mutex);
            if (generation != s->generation) continue;
            s->frames.push_back({time, std::move(image), generation});
            ++s->serial;
        } else if (item == VideoDecoder::Item::audioChunk) {
            const qint64 time = loopBase + decoder->audioTimeUs();
            std::lock_guard relock(s->mutex);
            if (generation != s->generation || !s->audioActive) continue;
            s->audio.push_back({time, decoder->audioSamples(), 0});
            while (s->audio.size() > 1 && s->audio.back().timeUs - s->audio.front().timeUs > audioAheadUs)
                s->audio.pop_front();
        } else {
            if (looping && duration > 0 && !failed) {
                try {
                    decoder->seek(0);
                    loopBase += duration;
                    skipBefore = loopBase;
                    continue;
                } catch (const DecodeError& error) {
                    qWarning().noquote() << QString::fromStdString(error.what());
                }
            }
            std::lock_guard relock(s->mutex);
            s->ended = true;
        }
    }
}

}  // namespace

// Feeds the audio output from the decoded sound, in step with the player's clock.
class AudioFeed : public QIODevice {
public:
    AudioFeed(std::shared_ptr<FfmpegVideoPlayer::Shared> shared, std::function<qint64()> clockUs,
              std::function<bool()> audible, const QAudioDevice& device, const QAudioFormat& format)
        : shared_(std::move(shared)), clockUs_(std::move(clockUs)), audible_(std::move(audible)), format_(format) {
        open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->start(this);
    }
    ~AudioFeed() override {
        sink_->stop();
        sink_.reset();
    }

    void setVolume(double volume) { sink_->setVolume(volume); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int channels = format_.channelCount();
        const int bytesPerSample = format_.bytesPerSample();
        const qint64 frames = maxSize / (channels * bytesPerSample);
        std::vector<float> mix(static_cast<std::size_t>(frames * channels), 0.0f);
        if (audible_()) fill(mix, frames, channels);
        if (format_.sampleFormat() == QAudioFormat::Float) {
            std::memcpy(data, mix.data(), mix.size() * sizeof(float));
        } else {
            auto* out = reinterpret_cast<qint16*>(data);
            for (std::size_t i = 0; i < mix.size(); ++i)
                out[i] = static_cast<qint16>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767));
        }
        return frames * channels * bytesPerSample;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    qint64 bytesAvailable() const override { return 1 << 16; }

private:
    void fill(std::vector<float>& mix, qint64 frames, int channels) {
        const int rate = format_.sampleRate();
        const qint64 latencyUs = sink_->bufferSize() > 0 ? format_.durationForBytes(sink_->bufferSize()) : 0;
        const qint64 desired = clockUs_() + latencyUs;
        std::lock_guard lock(shared_->mutex);
        auto& chunks = shared_->audio;
        qint64 written = 0;
        qint64 at = desired;
        while (written < frames && !chunks.empty()) {
            AudioChunk& chunk = chunks.front();
            const std::size_t total = chunk.samples.size() / static_cast<std::size_t>(channels);
            const qint64 chunkAt = chunk.timeUs + static_cast<qint64>(chunk.offset) * 1'000'000 / rate;
            if (chunk.offset >= total) {
                chunks.pop_front();
                continue;
            }
            if (chunkAt < at - audioSlackUs) {
                // Behind the clock: skip ahead.
                const auto skip = static_cast<std::size_t>((at - chunkAt) * rate / 1'000'000);
                chunk.offset = std::min(total, chunk.offset + std::max<std::size_t>(skip, 1));
                continue;
            }
            if (chunkAt > at + audioSlackUs) {
                // Ahead of the clock: silence until it is due.
                const qint64 gap = std::min<qint64>(frames - written, (chunkAt - at) * rate / 1'000'000);
                written += gap;
                at += gap * 1'000'000 / rate;
                continue;
            }
            const auto n = std::min<std::size_t>(total - chunk.offset, static_cast<std::size_t>(frames - written));
            std::memcpy(mix.data() + written * channels, chunk.samples.data() + chunk.offset * channels,
                        n * static_cast<std::size_t>(channels) * sizeof(float));
            chunk.offset += n;
            written += static_cast<qint64>(n);
            at += static_cast<qint64>(n) * 1'000'000 / rate;
        }
    }

    std::shared_ptr<FfmpegVideoPlayer::Shared> shared_;
    std::function<qint64()> clockUs_;
    std::function<bool()> audible_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSink> sink_;
};

namespace {

// The output's own format when it takes float or 16-bit samples; none without an output.
std::optional<std::pair<QAudioDevice, QAudioFormat>> audioOutput() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return std::nullopt;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (device.isFormatSupported(format)) return std::pair{device, format};
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format)) return std::pair{device, format};
    format = device.preferredFormat();
    if (format.sampleFormat() != QAudioFormat::Float && format.sampleFormat() != QAudioFormat::Int16)
        format.setSampleFormat(QAudioFormat::Int16);
    if (format.channelCount() <= 0 || format.sampleRate() <= 0 || !device.isFormatSupported(format))
        return std::nullopt;
    return std::pair{device, format};
}

}  // namespace

FfmpegVideoPlayer::FfmpegVideoPlayer(QString path) : path_(std::move(path)), shared_(std::make_shared<Shared>()) {}

FfmpegVideoPlayer::~FfmpegVideoPlayer() {
    audio_.reset();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) worker_.join();
}

QFuture<void> FfmpegVideoPlayer::initialise() {
    if (!started_) {
        started_ = true;
        shared_->opening.start();
        if (const auto output = audioOutput()) {
            shared_->audioRate = output->second.sampleRate();
            shared_->audioChannels = output->second.channelCount();
        }
        worker_ = std::thread(decodeLoop, shared_, path_);
    }
    return shared_->opening.future();
}

qint64 FfmpegVideoPlayer::clockUs() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->clockLocked();
}

qint64 FfmpegVideoPlayer::wrapped(qint64 us) const {
    const qint64 duration = shared_->opened ? shared_->durationUs : 0;
    if (duration <= 0) return us;
    return us % duration;
}

void FfmpegVideoPlayer::setLooping(bool looping) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->looping = looping;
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
    shared_->anchorUs = shared_->clockLocked();
    shared_->anchorTime = std::chrono::steady_clock::now();
    shared_->speed = speed;
}

void FfmpegVideoPlayer::play() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->playing) return;
        shared_->anchorTime = std::chrono::steady_clock::now();
        shared_->playing = true;
    }
    shared_->wake.notify_all();
}

void FfmpegVideoPlayer::pause() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->playing) return;
    shared_->anchorUs = shared_->clockLocked();
    shared_->playing = false;
}

void FfmpegVideoPlayer::seekTo(qint64 positionMs) {
    const qint64 target = std::max<qint64>(positionMs, 0) * 1000;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->seekTargetUs = target;
        shared_->seekPending = true;
        shared_->frames.clear();
        shared_->audio.clear();
        shared_->anchorUs = target;
        shared_->anchorTime = std::chrono::steady_clock::now();
    }
    shared_->wake.notify_all();
}

std::optional<qint64> FfmpegVideoPlayer::currentPosition() {
    if (!shared_->opened) return std::nullopt;
    return wrapped(clockUs()) / 1000;
}

VideoPlayerValue FfmpegVideoPlayer::value() const {
    VideoPlayerValue v{.volume = volume_};
    {
        std::lock_guard lock(shared_->mutex);
        v.playing = shared_->playing;
        v.speed = shared_->speed;
    }
    if (shared_->opened && !released_) {
        std::lock_guard lock(shared_->mutex);
        v.initialised = true;
        v.durationMs = shared_->durationUs / 1000;
        v.size = shared_->size;
    }
    v.positionMs = v.initialised ? wrapped(clockUs()) / 1000 : 0;
    return v;
}

QFuture<void> FfmpegVideoPlayer::release() {
    released_ = true;
    audio_.reset();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (!worker_.joinable()) return QtFuture::makeReadyFuture();
    return QtConcurrent::run([worker = std::make_shared<std::thread>(std::move(worker_))] { worker->join(); });
}

QImage FfmpegVideoPlayer::currentFrame() {
    const qint64 now = clockUs();
    {
        std::lock_guard lock(shared_->mutex);
        auto& frames = shared_->frames;
        // After a seek the first frame of the new place replaces whatever was shown.
        if (shown_.generation != shared_->generation && !frames.empty()) {
            shown_ = {std::move(frames.front().image), frames.front().timeUs, frames.front().generation};
            frames.pop_front();
        }
        while (!frames.empty() && frames.front().timeUs <= now) {
            shown_ = {std::move(frames.front().image), frames.front().timeUs, frames.front().generation};
            frames.pop_front();
        }
        if (shown_.image.isNull() && !frames.empty())
            shown_ = {frames.front().image, frames.front().timeUs, frames.front().generation};
    }
    shared_->wake.notify_all();
    return shown_.image;
}

quint64 FfmpegVideoPlayer::frameSerial() const {
    return shared_->serial.load();
}

void FfmpegVideoPlayer::updateAudio() {
    const bool wanted = volume_ > 0 && !released_ && shared_->opened && shared_->hasAudio && shared_->audioRate > 0;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->audioActive = wanted;
        if (!wanted) shared_->audio.clear();
    }
    if (!wanted) {
        audio_.reset();
        return;
    }
    if (!audio_) {
        const auto output = audioOutput();
        if (!output || output->second.sampleRate() != shared_->audioRate ||
            output->second.channelCount() != shared_->audioChannels)
            return;
        audio_ = std::make_unique<AudioFeed>(
            shared_, [this] { return clockUs(); },
            [this] {
                const VideoPlayerValue v = value();
                return v.playing && std::abs(v.speed - 1) <= 0.01;
            },
            output->first, output->second);
    }
    audio_->setVolume(volume_);
}

}  // namespace brivon
