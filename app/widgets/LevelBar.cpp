/*
 * Paints a level as a fill over a track: setLevel stores the fraction and asks for a repaint, and
 * paintEvent derives the fill's width from it.
 */
#include "LevelBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brivon {

LevelBar::LevelBar(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelBar::setLevel(double level) {
    // std::clamp would let a NaN through, and NaN equals nothing, so the comparison below would
    // never stop a repaint. Infinity shows empty too, not full.
    const double next = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    if (next == level_) return;
    level_ = next;
    update();
}

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), trackColor_);
    painter.fillRect(QRectF(0, 0, width() * level_, height()), fillColor_);
}

}  // namespace brivon
