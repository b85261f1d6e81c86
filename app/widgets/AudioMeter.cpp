/*
 * Paints four level bars and a beat dot from the last sample stored. Setting a sample only
 * schedules a repaint, and the geometry comes from the class constants and the bar height given at
 * construction.
 */
#include "AudioMeter.h"

#include "BlendColour.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brivon {

AudioMeter::AudioMeter(int barHeight, QWidget* parent) : QWidget(parent), barHeight_(barHeight) {
    setFixedSize(sizeHint());
}

QSize AudioMeter::sizeHint() const {
    // Four bars, three gaps between them, one gap before the dot, and the dot: 16 + 6 + 2 + 8 = 32
    // wide.
    return {4 * barWidth + 3 * barGap + barGap + dotSize, std::max(barHeight_, dotSize)};
}

double AudioMeter::barFraction(double value) {
    // The finite test comes first because std::clamp would pass a NaN through.
    return std::isfinite(value) ? std::clamp(value, 0.04, 1.0) : 0.04;
}

void AudioMeter::setSignals(const AudioSignals& sample) {
    if (sample == sample_) return;
    sample_ = sample;
    update();
}

void AudioMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double top = (height() - barHeight_) / 2.0;
    const double bands[] = {sample_.bass, sample_.mid, sample_.high, sample_.level};
    double x = 0;
    // Bars 2 apart; the step after the last one is the gap before the dot.
    for (const double band : bands) {
        const QRectF track(x, top, barWidth, barHeight_);
        painter.fillRect(track, trackColor_);
        // A band of 0.25 in a bar 16 high fills the lowest 4 pixels.
        const double filled = barHeight_ * barFraction(band);
        painter.fillRect(QRectF(x, track.bottom() - filled, barWidth, filled), fillColor_);
        x += barWidth + barGap;
    }
    const double beat = std::isfinite(sample_.beat) ? std::clamp(sample_.beat, 0.0, 1.0) : 0.0;
    painter.setBrush(blendColour(trackColor_, beatColor_, beat));
    painter.drawEllipse(QRectF(x, (height() - dotSize) / 2.0, dotSize, dotSize));
}

}  // namespace brivon
