#pragma once

#include <QIcon>
#include <QRgb>

namespace brivon {

// A round swatch of the colour with a thin dark ring, `size` logical pixels across, sharp on
// screens of up to twice the pixel density.
QIcon colourDotIcon(QRgb argb, int size);

}  // namespace brivon
