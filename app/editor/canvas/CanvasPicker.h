#pragma once

#include "CanvasGeometry.h"
#include "DragTarget.h"
#include "show/TransformMode.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace brivon {

// What a press or tap does to the selection and the focused vertex.
struct SelectionEffect {
    bool changesSelection = false;
    // The new selection when it changes; none clears it.
    std::optional<QString> selection;
    bool changesFocus = false;
    std::optional<int> focus;

    void select(std::optional<QString> id) {
        changesSelection = true;
        selection = std::move(id);
    }
    void focusOn(std::optional<int> vertex) {
        changesFocus = true;
        focus = vertex;
    }
};

// What a one-pointer drag of the select tool starts.
struct CanvasPick {
    DragTarget target = DragTarget::pan;
    // The vertex, handle's vertex, edge or mesh point; a mesh point by its index in the whole
    // grid (corners included), as the scene controller numbers them.
    int index = -1;
    std::optional<QString> dragId;
    ShapePtr startShape;
    // The centre of a rotate drag.
    QPointF pivot;
    SelectionEffect effect;
};

// The select tool's hit tests against the scene as shown at the playhead. `selected` is the
// selected layer in that scene, or null.
class CanvasPicker {
public:
    CanvasPicker(const CanvasGeometry& geometry, ScenePtr resolved, QuadMappingPtr selected, TransformMode mode)
        : geometry_(geometry), resolved_(std::move(resolved)), selected_(std::move(selected)), mode_(mode) {}

    // The selected layer's own handles, vertices, mesh points and edge midpoints first (when it
    // is not locked), then the top-most layer under the press, which is selected (locked or
    // not; a locked one is not dragged). Nothing under the press pans and keeps the selection.
    CanvasPick startSelect(const QPointF& p) const;

    // A tap: a vertex of the selected layer near it gets the focus (also on a locked layer);
    // otherwise the top-most layer is selected, or the selection cleared, and the focus dropped.
    SelectionEffect tapSelect(const QPointF& p) const;

    // The top-most layer at p is the layer, or p lies in its bounds grown by the pick radius.
    bool hitsSelected(const QuadMapping& layer, const QPointF& p) const;

    // The full-grid index of the nearest non-corner mesh point, when the layer has a mesh and
    // four drawable corners.
    struct MeshHit {
        int index = -1;
        double distance = 0;
    };
    static std::optional<MeshHit> nearestMeshPoint(const QuadMapping& layer, const QPointF& p);

private:
    std::optional<CanvasPick> pickOnSelected(const QuadMapping& layer, const QPointF& p) const;

    CanvasGeometry geometry_;
    ScenePtr resolved_;
    QuadMappingPtr selected_;
    TransformMode mode_;
};

}  // namespace brivon
