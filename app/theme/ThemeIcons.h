#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace brivon {

// An icon of the application's set (SVG files under the ":/icons/" resource folder, drawn in
// "currentColor"), painted in `colour`, or in `disabled` for a disabled control. Sharp at any
// size and pixel ratio.
QIcon themeIcon(const QString& name, const QColor& colour, const QColor& disabled = QColor());

}  // namespace brivon
