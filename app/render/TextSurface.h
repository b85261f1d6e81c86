#pragma once

#include "model/LayerEffects.h"

#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <cmath>

class QPainter;

namespace brivon {

class TextPaint;

// A text paint's text on a layer's design surface, straight or bent along a circular arc, with
// the layer's effects drawn as extra copies of the text under it.
class TextSurface {
public:
    // Draws into the box (0, 0)–(size). `defaultFamily` stands in for a paint without a font
    // family and for a family that does not exist.
    static void paint(QPainter& painter, const QSizeF& size, const TextPaint& paint, const LayerEffects& effects,
                      const QString& defaultFamily);

    // The glyph outlines of the text as the plain pass draws them, in box coordinates.
    static QPainterPath outline(const QSizeF& size, const TextPaint& paint, const QString& defaultFamily);

    // |arc| below 0.5 degree draws straight.
    static bool isArc(double arc) { return arc != 0 && std::abs(arc) >= 0.5; }
};

}  // namespace brivon
