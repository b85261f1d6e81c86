#pragma once

#include <QRectF>

#include <functional>

class QPainter;

namespace brivon {

// Draws a group of drawings into an offscreen layer and puts that layer down as one picture,
// with an opacity and optionally the luma key (alpha from the colour's brightness). With a
// raster painter the layer is an image and the key a pass over its pixels; with the OpenGL
// paint engine it is a framebuffer and the key a shader.
class GroupCompositor {
public:
    using Draw = std::function<void(QPainter&)>;

    // `bounds`: where the group may draw, in the painter's coordinates (only the part inside the
    // device and the painter's clip is kept). `draw` gets a painter with the same coordinates.
    static void composite(QPainter& painter, const QRectF& bounds, double opacity, bool lumaKey, const Draw& draw);

    // The device rectangle the layer would cover; empty when nothing can show.
    static QRect deviceRect(const QPainter& painter, const QRectF& bounds);
};

// The OpenGL variant; false when the painter is not on a current OpenGL context or the layer
// cannot be made, in which case nothing was drawn.
bool compositeWithOpenGl(QPainter& painter, const QRect& deviceRect, double opacity, bool lumaKey,
                         const GroupCompositor::Draw& draw);

}  // namespace brivon
