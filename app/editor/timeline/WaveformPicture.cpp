/*
 * Reduces a clip's stretch of peaks to one line per pixel column, either straight onto a given
 * painter or into a cached pixmap. picture calls paint for the whole width when its inputs change;
 * direct callers of paint can limit the columns instead.
 */
#include "WaveformPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brivon {

void WaveformPicture::paint(QPainter& painter, const Waveform& waveform, Duration length, Duration inPoint, QColor color,
                            double w, double h, long long from, long long to) {
    const auto count = static_cast<long long>(waveform.peaks.size());
    if (count == 0 || waveform.durationMs <= 0 || w < 2) return;
    // Microseconds per peak. With 1000 peaks over 10 s it is 10000, so an in-point of 2 s starts
    // at peak 200 and a length of 4 s spans 400 peaks; over 100 columns, column 0 covers peaks 200
    // to 203.
    const double perPeak = static_cast<double>(waveform.durationMs) * 1000.0 / static_cast<double>(count);
    const long long first = static_cast<long long>(std::floor(static_cast<double>(inPoint.count()) / perPeak));
    const double span = std::max(1.0, static_cast<double>(length.count()) / perPeak);
    color.setAlphaF(0.75);
    painter.setPen(QPen(color, 1));
    const auto columns = static_cast<long long>(std::floor(w));
    const double middle = h / 2;
    // A negative end means all columns.
    const long long last = to < 0 ? columns : std::min(to, columns);
    for (long long i = std::max(from, 0LL); i < last; ++i) {
        const long long a = first + static_cast<long long>(std::floor(static_cast<double>(i) * span / columns));
        const long long z = first + static_cast<long long>(std::floor(static_cast<double>(i + 1) * span / columns));
        double peak = 0;
        // At least one peak is read per column, even when several columns share it. Past either
        // end of the media nothing is read and the peak stays 0.
        for (long long j = std::max(a, 0LL); j < std::max(a + 1, z) && j < count; ++j)
            peak = std::max(peak, waveform.peaks[static_cast<std::size_t>(j)]);
        // Leaves 2 pixels free above and below: at a height of 40, a peak of 1 gives a half height
        // of 18.
        const double half = std::max(1.0, peak * (h - 4) / 2);
        const double x = static_cast<double>(i) + 0.5;
        painter.drawLine(QPointF(x, middle - half), QPointF(x, middle + half));
    }
}

// The reference is to the member pixmap, so a later call with other inputs changes what it shows.
const QPixmap& WaveformPicture::picture(const Inputs& inputs) {
    if (inputs == inputs_ && !pixmap_.isNull()) return pixmap_;
    inputs_ = inputs;
    pixmap_ = QPixmap(inputs.size * inputs.pixelRatio);
    pixmap_.setDevicePixelRatio(inputs.pixelRatio);
    pixmap_.fill(Qt::transparent);
    // A clip narrower than a pixel gets an empty picture, which takes no painter.
    if (inputs.waveform && !pixmap_.isNull()) {
        QPainter painter(&pixmap_);
        paint(painter, *inputs.waveform, inputs.length, inputs.inPoint, QColor::fromRgba(inputs.color), inputs.size.width(),
              inputs.size.height());
    }
    ++paints_;
    return pixmap_;
}

}  // namespace brivon
