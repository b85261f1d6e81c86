#pragma once

#include "BrivonColors.h"

#include <QIcon>
#include <QString>

namespace brivon {

// One of the application's SVG icons, by its file name in icons/ without ".svg", drawn
// in the colour at any size and pixel ratio; disabled, it fades. A name without an icon gives an
// empty icon.
QIcon brivonIcon(const QString& name, QRgb colour = brivonColors::icon);

}  // namespace brivon
