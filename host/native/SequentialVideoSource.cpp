#include "SequentialVideoSource.h"

#include "VideoDecoder.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace brivon {

SequentialVideoSource::SequentialVideoSource(std::unique_ptr<VideoDecoder> decoder)
    : decoder_(std::move(decoder)), rotation_(decoder_->displayRotation()) {
    const double rate = decoder_->frameRate();
    frameDuration_ = rate > 0 ? 1.0 / rate : 0;
}

SequentialVideoSource::~SequentialVideoSource() = default;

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
    if (!reading_ || (current_ && seconds < current_->time - backwardAllowance)) reopen(seconds);
    while (next_) {
        // Frame times are whole microseconds: a time within one of a frame's has reached it.
        if (seconds + 1e-6 < next_->time) {
            if (!current_) current_ = next_;
            break;
        }
        current_ = std::move(next_);
        next_ = pull();
    }
    if (!current_) return std::nullopt;
    return current_->picture;
}

double SequentialVideoSource::duration() const {
    return static_cast<double>(decoder_->durationUs()) / 1e6;
}

void SequentialVideoSource::stop() {
    reading_ = false;
    current_.reset();
    next_.reset();
}

void SequentialVideoSource::reopen(double seconds) {
    readFrom_ = std::max(seconds - reopenLead, 0.0);
    ++readings_;
    reading_ = true;
    current_.reset();
    try {
        decoder_->seek(static_cast<std::int64_t>(std::llround(readFrom_ * 1e6)));
    } catch (const DecodeError&) {
        next_.reset();
        return;
    }
    next_ = pull();
}

std::optional<SequentialVideoSource::Frame> SequentialVideoSource::pull() {
    try {
        for (;;) {
            if (decoder_->next() != VideoDecoder::Item::videoFrame) return std::nullopt;
            const double time = static_cast<double>(decoder_->frameTimeUs()) / 1e6;
            // Frames gone from the screen before the reading's start are passed over unconverted.
            if (time + frameDuration_ <= readFrom_ + 1e-6 && time < readFrom_) continue;
            QImage& spare = spareOf(QSize(decoder_->width(), decoder_->height()));
            if (spare.isNull()) return std::nullopt;
            decoder_->copyFrame(spare.bits(), static_cast<int>(spare.bytesPerLine()));
            QImage picture = spare;
            ++framesRead_;
            if (rotation_ != 0) picture = picture.transformed(QTransform().rotate(rotation_));
            return Frame{time, std::move(picture)};
        }
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

QImage& SequentialVideoSource::spareOf(const QSize& size) {
    constexpr std::size_t kept = 4;
    for (QImage& spare : spares_)
        if (spare.isDetached() && spare.size() == size) return spare;
    if (spares_.size() >= kept) spares_.erase(spares_.begin());
    return spares_.emplace_back(size, QImage::Format_RGB32);
}

}  // namespace brivon
