/*
 * Hands out decoded pictures by time while a thread of its own decodes. frame() takes pictures
 * from the front of ahead_ until the next one lies in the future; readLoop() refills the back
 * through pull() and sleeps once three are waiting. One mutex and one condition variable serve
 * both sides, with the lock let go during decoding. A restart or stop raises readingNumber_, which
 * outdates a picture still being decoded.
 */
#include "SequentialVideoSource.h"

#include "VideoDecoder.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace brivon {

// thread_ is declared last, so readLoop() starts with the other members ready. Rotation and timing
// are read here because the decoder is the thread's from then on.
SequentialVideoSource::SequentialVideoSource(std::unique_ptr<VideoDecoder> decoder)
    : decoder_(std::move(decoder)),
      rotation_(decoder_->displayRotation()),
      frameDuration_(decoder_->frameRate() > 0 ? 1.0 / decoder_->frameRate() : 0),
      duration_(static_cast<double>(decoder_->durationUs()) / 1e6),
      thread_([this] { readLoop(); }) {}

SequentialVideoSource::~SequentialVideoSource() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the thread cannot test its wait condition just before the change
        // and miss the wake-up.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<SequentialVideoSource> SequentialVideoSource::open(const QString& file) {
    try {
        std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(file.toStdString(), {.video = true, .audio = false});
        if (!decoder->hasVideo()) return nullptr;
        return std::unique_ptr<SequentialVideoSource>(new SequentialVideoSource(std::move(decoder)));
    } catch (const DecodeError&) {
        return nullptr;
    }
}

std::optional<QImage> SequentialVideoSource::frame(double seconds) {
    std::unique_lock lock(mutex_);
    // With a frame at 12.0 held, a request for 11.6 gets that frame again, while 11.4 is below
    // 11.5 and restarts. A jump forward during a reading does not restart: the frames between are
    // taken and dropped.
    if (!reading_ || (current_ && seconds < current_->time - backwardAllowance)) restartLocked(seconds);
    for (;;) {
        // Whether the held frame is still the right one shows once its successor's time is known
        // or the reading has ended, so this waits even with current_ set.
        changed_.wait(lock, [this] { return !restart_ && (!ahead_.empty() || ended_); });
        if (ahead_.empty()) break;
        Frame& next = ahead_.front();
        // Frame times are whole microseconds: a time within one of a frame's has reached it.
        if (seconds + 1e-6 < next.time) {
            // Copied, not taken: the frame stays queued and is shown again when its own time
            // comes.
            if (!current_) current_ = next;
            break;
        }
        current_ = std::move(next);
        ahead_.pop_front();
        changed_.notify_all();
    }
    if (!current_) return std::nullopt;
    return current_->picture;
}

void SequentialVideoSource::prefetch(double seconds) {
    std::lock_guard lock(mutex_);
    if (!reading_) restartLocked(seconds);
}

double SequentialVideoSource::duration() const {
    return duration_;
}

void SequentialVideoSource::stop() {
    std::lock_guard lock(mutex_);
    reading_ = false;
    restart_.reset();
    ++readingNumber_;
    ahead_.clear();
    ended_ = true;
    current_.reset();
    changed_.notify_all();
}

int SequentialVideoSource::readings() const {
    std::lock_guard lock(mutex_);
    return readings_;
}

long long SequentialVideoSource::framesRead() const {
    std::lock_guard lock(mutex_);
    return framesRead_;
}

void SequentialVideoSource::restartLocked(double seconds) {
    reading_ = true;
    restart_ = std::max(seconds - reopenLead, 0.0);
    ++readingNumber_;
    ahead_.clear();
    ended_ = false;
    current_.reset();
    ++readings_;
    changed_.notify_all();
}

void SequentialVideoSource::readLoop() {
    std::unique_lock lock(mutex_);
    double readFrom = 0;
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || restart_ || (reading_ && !ended_ && ahead_.size() < ahead); });
        if (quit_) return;
        const quint64 number = readingNumber_;
        bool seek = false;
        if (restart_) {
            readFrom = *restart_;
            restart_.reset();
            seek = true;
        }
        lock.unlock();
        bool failed = false;
        if (seek) {
            try {
                decoder_->seek(static_cast<std::int64_t>(std::llround(readFrom * 1e6)));
            } catch (const DecodeError&) {
                failed = true;
            }
        }
        std::optional<Frame> frame = failed ? std::nullopt : pull(readFrom);
        lock.lock();
        // A reading asked for meanwhile drops this frame.
        if (number != readingNumber_) continue;
        if (frame) {
            ++framesRead_;
            ahead_.push_back(std::move(*frame));
        } else {
            // Also reached after a failed seek or decode. reading_ stays true, so later forward
            // requests keep getting the last frame.
            ended_ = true;
        }
        changed_.notify_all();
    }
}

std::optional<SequentialVideoSource::Frame> SequentialVideoSource::pull(double readFrom) {
    try {
        for (;;) {
            if (decoder_->next() != VideoDecoder::Item::videoFrame) return std::nullopt;
            // At 25 frames a second and a start of 9.95, the frame at 9.88 ends at 9.92 and is
            // passed over; the one at 9.92 ends at 9.96 and is kept.
            const double time = static_cast<double>(decoder_->frameTimeUs()) / 1e6;
            // Frames gone from the screen before the reading's start are passed over unconverted.
            if (time + frameDuration_ <= readFrom + 1e-6 && time < readFrom) continue;
            QImage& spare = spareOf(QSize(decoder_->width(), decoder_->height()));
            if (spare.isNull()) return std::nullopt;
            decoder_->copyFrame(spare.bits(), static_cast<int>(spare.bytesPerLine()));
            // Shares the spare's pixels, so spareOf() does not hand that spare out again while
            // this picture or a copy of it lives.
            QImage picture = spare;
            if (rotation_ != 0) picture = picture.transformed(QTransform().rotate(rotation_));
            return Frame{time, std::move(picture)};
        }
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

QImage& SequentialVideoSource::spareOf(const QSize& size) {
    // The frame shown, those read ahead, one being written, and one the caller may still hold.
    constexpr std::size_t kept = ahead + 3;
    for (QImage& spare : spares_)
        if (spare.isDetached() && spare.size() == size) return spare;
    if (spares_.size() >= kept) spares_.erase(spares_.begin());
    return spares_.emplace_back(size, QImage::Format_RGB32);
}

}  // namespace brivon
