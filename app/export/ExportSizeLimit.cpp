/*
 * Shrinks a wanted frame by one scale for both sides, the smaller of what the codec's longest side
 * and the memory budget allow, and names the limit that decided.
 */
#include "ExportSizeLimit.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace brivon {

int ExportSizeLimit::largestSide(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::h264:
        // libx264 refuses a side above 16384.
        return 16384;
    case VideoCodec::hevc:
    case VideoCodec::prores:
        // Their encoders go further; players and editors do not.
        return 16384;
    }
    return 16384;
}

qint64 ExportSizeLimit::memoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Used when the system does not report its memory: 4 GiB.
    if (pages <= 0 || pageSize <= 0) return qint64(4) << 30;
    return static_cast<qint64>(pages) * pageSize / 2;
}

ExportSizeLimit ExportSizeLimit::of(const QSizeF& wanted, VideoCodec codec, qint64 memoryBytes) {
    const double w = wanted.width();
    const double h = wanted.height();
    if (!(w > 0 && h > 0)) return {wanted, Reason::none};
    const double side = largestSide(codec);
    const double bySide = std::min(side / w, side / h);
    // Memory grows with the area, hence the root. 32768 × 16384 with 8 GiB: 2^27 of 2^29 pixels
    // fit, so 0.5; the side limit also gives 0.5, and a tie names the codec: 16384 × 8192.
    const double byMemory = std::sqrt(static_cast<double>(std::max<qint64>(memoryBytes, 0)) / bytesPerPixel / (w * h));
    if (bySide >= 1 && byMemory >= 1) return {wanted, Reason::none};
    const double scale = std::min(bySide, byMemory);
    const auto even = [](double v) { return std::max(2.0, std::floor(v / 2) * 2); };
    return {QSizeF(even(w * scale), even(h * scale)), bySide <= byMemory ? Reason::codec : Reason::memory};
}

}  // namespace brivon
