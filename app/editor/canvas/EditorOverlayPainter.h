#pragma once

#include "show/CanvasTool.h"
#include "show/DraftNotifier.h"
#include "model/LayerMask.h"
#include "model/MeshWarp.h"
#include "model/Shape.h"
#include "render/SurfaceMap.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace brivon {

// What the overlay shows; the canvas fills it at every rebuild.
struct EditorOverlay {
    // The selected layer's outline as shown at the playhead, or none.
    ShapePtr outline;
    // Its mesh, with the select tool only.
    MeshWarpPtr mesh;
    // The selected layer's stored mask, with the mask tool only.
    LayerMaskPtr mask;
    // The resolved selected layer's surface map.
    std::shared_ptr<const SurfaceMap> surfaceMap;
    Draft draft;
    // The draft's points are surface points of the selected layer.
    bool maskDrawing = false;
    // The shape tool's band, normalised.
    std::optional<QRectF> rubber;
    std::optional<int> focusedVertex;
    CanvasTool tool = CanvasTool::select;
    double zoom = 1;
    // Edge midpoints as handles: the select tool in transform mode scale or skew.
    bool edgeHandles = false;
};

// Draws what the user edits over the canvas, in canvas units (the output box scaled by the
// view zoom): the selected layer's outline, vertices, handles, mesh or thirds guides and edge
// midpoints, its focused vertex, its mask, the rubber band and a drawing in progress. Marks are
// sized in screen pixels, divided by the zoom.
class EditorOverlayPainter {
public:
    static constexpr double vertexSquare = 7;
    static constexpr double handleDot = 2.5;
    static constexpr double meshDot = 3;
    static constexpr double guideDot = 2;
    static constexpr double closingRing = 11;

    explicit EditorOverlayPainter(EditorOverlay overlay) : o_(std::move(overlay)) {}

    const EditorOverlay& overlay() const { return o_; }

    // `size` is the canvas box in canvas units.
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const EditorOverlayPainter& previous) const;

private:
    using PointMap = std::function<std::optional<QPointF>(const QPointF&)>;

    double px(double screenPixels) const;
    QPen stroke(const QColor& colour, double alpha = 1) const;
    void drawHandle(QPainter& painter, const QPointF& centre, const QColor& colour, bool filled = false) const;
    void drawVertices(QPainter& painter, const std::vector<Vertex>& vertices, const PointMap& map, const QColor& colour,
                      bool showHandles) const;
    void drawThirdsGuides(QPainter& painter, const Shape& outline, const QSizeF& size, const QColor& colour) const;
    void drawMesh(QPainter& painter, const Shape& outline, const MeshWarp& mesh, const QSizeF& size,
                  const QColor& colour) const;
    void drawSelected(QPainter& painter, const QSizeF& size) const;
    void drawMask(QPainter& painter, const QSizeF& size) const;
    void drawDraft(QPainter& painter, const QSizeF& size) const;
    void drawOpenPath(QPainter& painter, const std::vector<Vertex>& vertices, const PointMap& map) const;

    EditorOverlay o_;
};

}  // namespace brivon
