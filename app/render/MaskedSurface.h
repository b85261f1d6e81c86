#pragma once

#include "MaskImages.h"

#include <QPainterPath>
#include <QSizeF>

class QPainter;

namespace brivon {

struct LayerMask;

// Cuts design-surface content to a layer's mask: a feathered mask multiplies the content's
// alpha by the mask's cached image, a hard one clips with anti-aliased edges.
class MaskedSurface {
public:
    // The hard clip: the outline, or with inversion the surface minus the outline (even-odd).
    static QPainterPath clipPath(const LayerMask& mask, const QSizeF& surface);

    // `painter` draws on the finished content of a box of `surface` units (the design surface);
    // what the mask takes away becomes transparent.
    static void apply(QPainter& painter, const LayerMask& mask, const QSizeF& surface, MaskImages& images);

    // Makes everything of the box outside `keep` transparent, anti-aliased.
    static void keepOnly(QPainter& painter, const QPainterPath& keep, const QSizeF& surface);
};

}  // namespace brivon
