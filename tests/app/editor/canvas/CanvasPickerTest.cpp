/*
 * Checks what a press or a tap on the canvas takes hold of, given the view, the scene, the
 * selected layer and the transform mode. A press yields a drag target with an index, a layer id
 * and an effect on selection and focus; a tap yields only the effect. The selected layer's own
 * points are tried before the stack of layers, so several cases place competing targets close
 * together. Positions are mostly given in view pixels and converted to normalized coordinates
 * before the pick.
 */
#include "CanvasTestSupport.h"

#include "editor/canvas/CanvasPicker.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

// Later layers lie on top of earlier ones. Everything except the layers and groups comes from the
// default scene.
ScenePtr sceneOf(std::vector<QuadMappingPtr> layers, std::vector<LayerGroupPtr> groups = {}) {
    return Scene::defaultScene()->copyWith({.mappings = std::move(layers), .groups = std::move(groups)});
}

// Picks at a view-local point of a 960 × 540 canvas.
CanvasPick pickAt(const ScenePtr& scene, const QString& selected, TransformMode mode, const CanvasGeometry& view,
                  const QPointF& local) {
    // The selected layer is looked up by id in the same scene, so an id no layer has, such as
    // "other", stands for nothing selected.
    return CanvasPicker(view, scene, scene->mappingById(selected), mode).startSelect(view.toNormalized(local));
}

// Used only to make failure messages readable; targets without a case here print as "other".
const char* targetName(DragTarget target) {
    switch (target) {
    case DragTarget::none: return "none";
    case DragTarget::pan: return "pan";
    case DragTarget::vertex: return "vertex";
    case DragTarget::edge: return "edge";
    case DragTarget::handleIn: return "handleIn";
    case DragTarget::handleOut: return "handleOut";
    case DragTarget::mapping: return "mapping";
    case DragTarget::rotate: return "rotate";
    case DragTarget::meshPoint: return "meshPoint";
    default: return "other";
    }
}

}  // namespace

// The vertex (0.2, 0.2) lies at (192, 108) at zoom 1 and at (384, 216) at zoom 2.
TEST(CanvasPicker, AVertexIsPickedWithinTwentyFourScreenPixelsEachWay) {
    const ScenePtr scene = sceneOf({layerWith("cor-1", rect(0.2, 0.2, 0.6, 0.6))});
    struct Case {
        double zoom;
        QPointF vertex;
        QPointF offset;
        bool picked;
    };
    // An offset of (20, 20) is about 28 pixels away but still inside the box, which a circle would
    // miss. At zoom 2, 25 pixels is only 12.5 canvas pixels, so a box that grew with the zoom
    // would wrongly take it.
    const Case cases[] = {
        {1, {192, 108}, {20, 20}, true},  {1, {192, 108}, {25, 0}, false}, {1, {192, 108}, {0, -23}, true},
        {2, {384, 216}, {20, 20}, true},  {2, {384, 216}, {25, 0}, false}, {2, {384, 216}, {-20, 20}, true},
    };
    for (const Case& c : cases) {
        const CanvasPick pick = pickAt(scene, "cor-1", TransformMode::distort, canvasAt(c.zoom), c.vertex + c.offset);
        EXPECT_EQ(pick.target == DragTarget::vertex, c.picked)
            << "zoom " << c.zoom << " offset " << c.offset.x() << "," << c.offset.y() << ": " << targetName(pick.target);
        // The layer is already selected, so grabbing its first corner moves the focus to vertex 0
        // and leaves the selection alone.
        if (c.picked) {
            EXPECT_EQ(pick.index, 0);
            EXPECT_TRUE(pick.effect.changesFocus && pick.effect.focus == 0);
            EXPECT_FALSE(pick.effect.changesSelection);
        }
    }
}

TEST(CanvasPicker, HandlesBeatVerticesBeatMeshPointsBeatEdgesBeatTheLayer) {
    const CanvasGeometry view = canvasAt(1);
    const auto local = [&](double x, double y) { return view.toLocal(QPointF(x, y)); };
    std::vector<Vertex> curved = triangle()->vertices;
    // Handles are offsets from their vertex. Both sit at the same spot, 0.01 × 960 = 9.6 pixels
    // from the vertex, so one press is within reach of all three and only the order of the tests
    // decides.
    curved[0].outHandle = QPointF(0.01, 0);
    curved[0].inHandle = QPointF(0.01, 0);
    const ShapePtr curvedTriangle = Shape::make({.kind = ShapeKind::triangle, .vertices = curved});
    // The same handle on a quad: a press on it is still within reach of the corner, which is what
    // gets picked.
    const ShapePtr curvedQuad = Shape::make({.kind = ShapeKind::quad, .vertices = [] {
        std::vector<Vertex> v = rect(0.2, 0.2, 0.6, 0.6)->vertices;
        v[0].outHandle = QPointF(0.01, 0);
        return v;
    }()});
    // Three cells each way give 4 × 4 points. Over the 0.2 to 0.8 layers they lie 0.2 apart and
    // are numbered row by row, so the point in row 2, column 2 is 2 × 4 + 2 = 10 and lies at (0.6,
    // 0.6).
    const MeshWarpPtr mesh = MeshWarp::flat(3, 3);
    struct Case {
        const char* what;
        QuadMappingPtr layer;
        TransformMode mode;
        QPointF at;
        DragTarget target;
        // A value of -1 means the target has no index worth checking.
        int index;
    };
    // In mesh mode distance does not matter inside the layer: (0.45, 0.45) is 48 pixels across
    // from point 5 at (0.4, 0.4) and still takes it, while in distort mode the centre falls
    // through to the layer. Edges count clockwise from the top, so the right one is 1. The distort
    // and perspective edge cases press 5.4 pixels from a midpoint, near enough to grab it if the
    // mode allowed edges.
    const Case cases[] = {
        {"a triangle's outgoing handle over its incoming handle and vertex", layerWith("l", curvedTriangle),
         TransformMode::distort, local(0.51, 0.2), DragTarget::handleOut, 0},
        {"a quad's handles are never picked", layerWith("l", curvedQuad), TransformMode::distort, local(0.21, 0.2),
         DragTarget::vertex, 0},
        {"a corner over the mesh", layerWith("l", rect(0.2, 0.2, 0.8, 0.8), {.mesh = mesh}), TransformMode::mesh,
         local(0.205, 0.205), DragTarget::vertex, 0},
        // Row 0, column 1 of a 4 × 4 grid: index 1 in the whole grid (the scene controller's numbering).
        {"a border mesh point by its full-grid index", layerWith("l", rect(0.2, 0.2, 0.8, 0.8), {.mesh = mesh}),
         TransformMode::distort, local(0.4, 0.2), DragTarget::meshPoint, 1},
        {"an inner mesh point anywhere inside in mesh mode", layerWith("l", rect(0.2, 0.2, 0.8, 0.8), {.mesh = mesh}),
         TransformMode::mesh, local(0.45, 0.45), DragTarget::meshPoint, 5},
        {"the nearest inner point at the bottom right", layerWith("l", rect(0.2, 0.2, 0.8, 0.8), {.mesh = mesh}),
         TransformMode::mesh, local(0.58, 0.62), DragTarget::meshPoint, 10},
        {"no mesh point far from one outside mesh mode", layerWith("l", rect(0.2, 0.2, 0.8, 0.8), {.mesh = mesh}),
         TransformMode::distort, local(0.5, 0.5), DragTarget::mapping, -1},
        {"an edge midpoint in scale mode", layerWith("l", rect(0.2, 0.2, 0.6, 0.6)), TransformMode::scale,
         local(0.4, 0.2), DragTarget::edge, 0},
        {"an edge midpoint in skew mode", layerWith("l", rect(0.2, 0.2, 0.6, 0.6)), TransformMode::skew,
         local(0.6, 0.4), DragTarget::edge, 1},
        {"no edge midpoint in distort mode", layerWith("l", rect(0.2, 0.2, 0.6, 0.6)), TransformMode::distort,
         local(0.4, 0.21), DragTarget::mapping, -1},
        {"no edge midpoint in perspective mode", layerWith("l", rect(0.2, 0.2, 0.6, 0.6)), TransformMode::perspective,
         local(0.4, 0.21), DragTarget::mapping, -1},
        {"the layer itself", layerWith("l", rect(0.2, 0.2, 0.6, 0.6)), TransformMode::scale, local(0.35, 0.45),
         DragTarget::mapping, -1},
        {"the selected layer in rotate mode", layerWith("l", rect(0.2, 0.2, 0.6, 0.6)), TransformMode::rotate,
         local(0.35, 0.45), DragTarget::rotate, -1},
    };
    for (const Case& c : cases) {
        const ScenePtr scene = sceneOf({c.layer});
        const CanvasPick pick = pickAt(scene, "l", c.mode, view, c.at);
        EXPECT_EQ(pick.target, c.target) << c.what << ": " << targetName(pick.target);
        if (c.index >= 0) {
            EXPECT_EQ(pick.index, c.index) << c.what;
        }
        EXPECT_EQ(pick.dragId, std::optional<QString>("l")) << c.what;
    }
    // A rotate drag turns about the mean of the vertices.
    const CanvasPick rotate = pickAt(sceneOf({layerWith("l", rect(0.2, 0.2, 0.6, 0.6))}), "l", TransformMode::rotate, view,
                                     local(0.35, 0.45));
    // The corners run from 0.2 to 0.6 on both axes, so their mean is 0.4; the pivot does not
    // depend on the press at (0.35, 0.45).
    EXPECT_TRUE(nearPoint(rotate.pivot, QPointF(0.4, 0.4)));
}

TEST(CanvasPicker, LockedHiddenAndStackedLayers) {
    const CanvasGeometry view = canvasAt(1);
    const auto local = [&](double x, double y) { return view.toLocal(QPointF(x, y)); };
    const QuadMappingPtr lower = layerWith("lower", rect(0.2, 0.2, 0.6, 0.6));
    const QuadMappingPtr upper = layerWith("upper", rect(0.1, 0.1, 0.7, 0.7));
    // The upper layer covers the lower one completely, so each press inside the lower layer is
    // also a press inside the upper one.
    const ScenePtr stacked = sceneOf({lower, upper});

    // A vertex of the lower, selected layer inside the upper layer is dragged.
    CanvasPick pick = pickAt(stacked, "lower", TransformMode::distort, view, local(0.6, 0.6));
    EXPECT_EQ(pick.target, DragTarget::vertex);
    // Corners count clockwise from the top left, which makes the bottom right one 2.
    EXPECT_EQ(pick.index, 2);
    EXPECT_EQ(pick.dragId, std::optional<QString>("lower"));
    // Elsewhere inside the upper layer: the upper layer is selected and moved.
    pick = pickAt(stacked, "lower", TransformMode::distort, view, local(0.4, 0.4));
    EXPECT_EQ(pick.target, DragTarget::mapping);
    // The same press both selects the upper layer and starts dragging it, and the vertex focus of
    // the old selection is dropped.
    EXPECT_EQ(pick.dragId, std::optional<QString>("upper"));
    EXPECT_TRUE(pick.effect.changesSelection && pick.effect.selection == "upper");
    EXPECT_TRUE(pick.effect.changesFocus && !pick.effect.focus);

    // A selected locked layer: selected again, not dragged, its vertices not picked, no pan.
    const ScenePtr locked = sceneOf({layerWith("l", rect(0.2, 0.2, 0.6, 0.6), {.locked = true})});
    pick = pickAt(locked, "l", TransformMode::distort, view, local(0.2, 0.2));
    // The press is exactly on a corner, yet the lock rules out a drag. The target is none and not
    // pan because the layer still catches the press.
    EXPECT_EQ(pick.target, DragTarget::none);
    EXPECT_TRUE(pick.effect.changesSelection && pick.effect.selection == "l");
    // An unselected locked layer is selected too.
    pick = pickAt(locked, "other", TransformMode::distort, view, local(0.4, 0.4));
    EXPECT_EQ(pick.target, DragTarget::none);
    EXPECT_EQ(pick.effect.selection, std::optional<QString>("l"));

    // Hidden layers and layers of hidden groups are not there: the press pans and keeps the selection.
    const ScenePtr hidden = sceneOf({layerWith("l", rect(0.2, 0.2, 0.6, 0.6), {.visible = false})});
    pick = pickAt(hidden, "", TransformMode::distort, view, local(0.4, 0.4));
    EXPECT_EQ(pick.target, DragTarget::pan);
    // A press on nothing leaves the selection as it is, since it may be the start of a pan;
    // compare the tap on empty canvas in the next test.
    EXPECT_FALSE(pick.effect.changesSelection);
    // Only the group is marked hidden here, not the layer. The pick works on the scene resolved at
    // time zero.
    const ScenePtr hiddenGroup =
        sceneOf({layerWith("l", rect(0.2, 0.2, 0.6, 0.6), {.groupId = QStringLiteral("g")})},
                {LayerGroup::make({.id = "g", .name = "G", .visible = false})})->resolveAt(Duration(0));
    EXPECT_EQ(pickAt(hiddenGroup, "", TransformMode::distort, view, local(0.4, 0.4)).target, DragTarget::pan);
    // A press outside the canvas rectangle still reaches the pick, with coordinates beyond 0..1.
    EXPECT_EQ(pickAt(stacked, "lower", TransformMode::distort, view, QPointF(-10, -10)).target, DragTarget::pan);
}

TEST(CanvasPicker, TapsFocusAVertexOrSelectTheTopMostLayer) {
    const CanvasGeometry view = canvasAt(1);
    const QuadMappingPtr quad = layerWith("l", rect(0.2, 0.2, 0.6, 0.6), {.locked = true});
    const ScenePtr scene = sceneOf({quad, layerWith("top", rect(0.7, 0.7, 0.9, 0.9))});
    // The layer is handed over directly, and the taps below are already normalized, so no view
    // conversion takes place.
    const CanvasPicker picker(view, scene, quad, TransformMode::distort);

    // A vertex of the selected layer, locked or not: focus only.
    SelectionEffect tap = picker.tapSelect(QPointF(0.605, 0.2));
    EXPECT_TRUE(tap.changesFocus && tap.focus == 1);
    EXPECT_FALSE(tap.changesSelection);
    // Another layer: selected, focus dropped.
    tap = picker.tapSelect(QPointF(0.8, 0.8));
    EXPECT_TRUE(tap.changesSelection && tap.selection == "top");
    EXPECT_TRUE(tap.changesFocus && !tap.focus);
    // Empty canvas: the selection is cleared.
    tap = picker.tapSelect(QPointF(0.05, 0.9));
    // The flag tells clearing from leaving alone: changesSelection with an empty selection means
    // that nothing is selected any more.
    EXPECT_TRUE(tap.changesSelection && !tap.selection);
}
