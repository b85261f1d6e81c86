#pragma once

#include "theme/BrivonColors.h"

#include <QColor>
#include <QRgb>

// Colours that carry a meaning on the mapping canvas.
namespace brivon::canvasColors {

// The selected layer, the active tool, the rubber band.
inline constexpr QRgb accent = brivonColors::primary;
// The focused vertex, masks and mask drawings.
inline constexpr QRgb amber = 0xFFF2C14E;
// A pen drawing in progress.
inline constexpr QRgb green = 0xFF43D69D;

// The colour with its alpha replaced.
inline QColor withAlpha(QRgb colour, double alpha) {
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

}  // namespace brivon::canvasColors
