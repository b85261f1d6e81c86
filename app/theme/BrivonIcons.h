#pragma once

#include "BrivonColors.h"

#include <QIcon>
#include <QString>

namespace brivon {

// One of the application's SVG icons, named as its file in icons/ without ".svg" ("target",
// "play", …), drawn in the colour at any size and pixel ratio; disabled, it fades. A name without
// an icon gives an empty icon.
QIcon brivonIcon(const QString& name, QRgb colour = brivonColors::icon);

}  // namespace brivon
