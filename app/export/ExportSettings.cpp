/*
 * Works out an export's length, bit rate, file size and running time from its settings.
 * estimateBytes builds on videoBitrate, while estimateTime uses a cost per frame that depends on
 * the mode. The results of both estimates are rough figures from fixed factors, not measurements.
 */
#include "ExportSettings.h"

#include "editor/timeline/TimelineTime.h"

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

Duration roundedMs(double ms) {
    return std::chrono::milliseconds(std::llround(ms));
}

}  // namespace

ExportSettings ExportSettings::copyWith(const Changes& c) const {
    ExportSettings next = *this;
    if (c.resolution) next.resolution = *c.resolution;
    if (c.fps) next.fps = *c.fps;
    if (c.codec) next.codec = *c.codec;
    if (c.quality) next.quality = *c.quality;
    if (c.audioBitrateKbps) next.audioBitrateKbps = *c.audioBitrateKbps;
    if (c.mode) next.mode = *c.mode;
    if (c.start) next.start = *c.start;
    if (c.end) next.end = *c.end;
    return next;
}

Duration ExportSettings::length() const {
    // A reversed or empty range gives zero, never a negative length.
    return start >= end ? Duration(0) : end - start;
}

qint64 ExportSettings::videoBitrate() const {
    // ProRes gets no rate here, so estimateBytes sizes it by pixels instead.
    if (codec == VideoCodec::prores) return 0;
    const double f = codec == VideoCodec::hevc ? 0.65 : 1.0;
    // At 1920x1080, 30 fps and quality 1 this is 2,073,600 * 30 * 0.25 = 15,552,000 bits per
    // second, or 10,108,800 for HEVC.
    const double bits = resolution.width() * resolution.height() * fps * (quality * 0.2 + 0.05) * f;
    if (!std::isfinite(bits)) return maxBitrate;
    // The inner clamp runs first, so llround gets a number that fits its result type.
    return std::clamp<qint64>(std::llround(std::clamp(bits, 0.0, 1e12)), minBitrate, maxBitrate);
}

qint64 ExportSettings::estimateBytes(Duration length) const {
    const double w = resolution.width();
    const double h = resolution.height();
    const double video = codec == VideoCodec::prores ? w * h * fps * 0.9 : videoBitrate() / 8.0;
    // Kilobits to bytes per second: 192 becomes 24,000.
    const double audio = audioBitrateKbps * 1000 / 8.0;
    return std::llround(timelineTime::seconds(length) * (video + audio));
}

Duration ExportSettings::estimateTime(Duration length, bool hasVideoClips) const {
    const double s = timelineTime::seconds(length);
    const double pixels = resolution.width() * resolution.height();
    switch (mode) {
    case ExportMode::native: {
        const double megapixels = pixels / 1'000'000;
        // Milliseconds per frame. For 1920x1080 without ProRes that is about 8.98, so 10 s at 30
        // fps come to about 2.7 s plus the fixed second.
        const double perFrame = codec == VideoCodec::prores ? megapixels * 0.35 + 2.2 : megapixels * 2.4 + 4.0;
        return roundedMs(s * fps * perFrame) + std::chrono::seconds(1);
    }
    case ExportMode::fast:
        return length + std::chrono::seconds(3);
    case ExportMode::precise: {
        // The factor is 1 at 1920x1080 and reaches its cap of 4 at 3840x2160. At factor 1 without
        // video clips, 300 frames take 12 s, plus the fixed 3 s.
        const double perFrame = (hasVideoClips ? 120.0 : 40.0) * std::clamp(pixels / 2'073'600, 0.5, 4.0);
        return roundedMs(s * fps * perFrame) + std::chrono::seconds(3);
    }
    }
    return length;
}

}  // namespace brivon
