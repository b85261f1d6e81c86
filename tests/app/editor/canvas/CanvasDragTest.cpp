// Drags as pointer events through the gesture recogniser and the canvas, checked on the scene,
// with one undo restoring it and one redo repeating the drag.
#include "CanvasWidgetFixture.h"

#include "show/OutputModeNotifier.h"
#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "show/DraftNotifier.h"
#include "render/SurfaceMap.h"

#include <QLabel>

#include <functional>
#include <memory>
#include <numbers>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

constexpr QSizeF wide(1920, 1080);
// On a square output a normalised step is the same number of pixels both ways, so a pull along a
// square layer's diagonal gives a plain scale factor.
constexpr QSizeF square(1080, 1080);

class CanvasDrags : public CanvasWidgetFixture {
protected:
    CanvasDrags() {
        loadOn(wide, {});
        showCanvas();
    }

    // Resolved at the playhead, so the points are those the layer has at that time, keyframes
    // included.
    std::vector<QPointF> pointsOf(const QString& id) { return layer(id)->resolveAt(playback().state().time)->shape->points(); }
    // Takes a point from the layer's own surface, where masks are stored, to the output, where the
    // pointer moves. The result is dereferenced unchecked, so the layer must have a usable surface
    // map.
    QPointF onOutput(const QuadMapping& l, const QPointF& surface) {
        return *SurfaceMap::forMapping(l, scene()->resolution())->toOutput(surface);
    }
    Draft draft() { return container.read(draftProvider); }
    // Searches from the newest event back and passes over those that are not usage events. Older
    // drags are found too, so a test that expects no event has to clear the list first.
    std::optional<QString> lastUse() {
        for (auto it = analytics->events.rbegin(); it != analytics->events.rend(); ++it)
            if (it->name.startsWith("use.")) return it->name;
        return std::nullopt;
    }
};

std::vector<QPointF> pts(std::initializer_list<QPointF> list) {
    return list;
}

// A triangle whose vertex 1 has handles 0.1 long, level.
ShapePtr curvedTriangle() {
    // Handles are offsets from their vertex, so the ends of these lie at (0.4, 0.2) and (0.6,
    // 0.2); the second is where the handle drag takes hold.
    return Shape::make({.kind = ShapeKind::triangle,
                        .vertices = {Vertex{QPointF(0.2, 0.6)}, Vertex{QPointF(0.5, 0.2), QPointF(-0.1, 0), QPointF(0.1, 0)},
                                     Vertex{QPointF(0.8, 0.6)}}});
}

LayerMaskPtr triangleMask() {
    return LayerMask::make({.vertices = {Vertex{QPointF(0.2, 0.2)}, Vertex{QPointF(0.8, 0.2), std::nullopt, QPointF(0, 0.2)},
                                         Vertex{QPointF(0.5, 0.8)}}});
}

}  // namespace

// Every drag target in the transform modes that change what it does: the layer "a" is selected,
// the pointer goes along `path` and `check` looks at the result.
TEST_F(CanvasDrags, EachTargetAndModeEditsTheSceneAsOneUndoStep) {
    struct Case {
        const char* name;
        QuadMappingPtr layer;
        QSizeF resolution = wide;
        CanvasTool tool = CanvasTool::select;
        TransformMode mode = TransformMode::distort;
        std::vector<QPointF> path;
        std::function<void()> check;
        // The usage event sent at the end; empty when none.
        QString use;
    };
    const double a = 16.0 / 9.0;
    // The flat mesh puts its points 0.2 apart on this layer, so point 1 lies at (0.4, 0.2), where
    // the mesh drag begins.
    const QuadMappingPtr meshed = layerWith("a", rect(0.2, 0.2, 0.8, 0.8), {.mesh = MeshWarp::flat(3, 3)});
    const QuadMappingPtr masked = layerWith("a", rect(0.2, 0.2, 0.6, 0.6), {.mask = triangleMask()});
    // Each path starts on the target it is meant to grab. Pulling vertex 2 from 0.5 to 0.75 gives
    // a factor of 0.75 / 0.5 = 1.5, and the floor of 0.05 leaves 0.5 × 0.05 = 0.025. In
    // perspective, moving vertex 0 by (0.1, 0.05) sends vertex 1 up by 0.05 and vertex 3 left by
    // 0.1, the mirror image about each edge's midpoint. The same pull of (0.2, -0.1) on the top
    // edge uses only the -0.1 when scaling and only the 0.2 when skewing.
    const std::vector<Case> cases = {
        {"scale: vertex 2 pulled out by (0.25, 0.25) scales by 1.5 about vertex 0",
         layerWith("a", rect(0, 0, 0.5, 0.5)), square, CanvasTool::select, TransformMode::scale,
         pts({{0.5, 0.5}, {0.6, 0.6}, {0.75, 0.75}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0, 0}, {0.75, 0}, {0.75, 0.75}, {0, 0.75}}, 1e-6)); }, "use.scale"},
        {"scale: vertex 2 dragged onto vertex 0 stops at 0.05", layerWith("a", rect(0, 0, 0.5, 0.5)), square,
         CanvasTool::select, TransformMode::scale, pts({{0.5, 0.5}, {0.25, 0.25}, {0, 0}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0, 0}, {0.025, 0}, {0.025, 0.025}, {0, 0.025}}, 1e-6)); }, "use.scale"},
        {"scale: a triangle's vertex 2 scales about vertex 0",
         layerWith("a", Shape::triangle({{0.2, 0.2}, {0.6, 0.2}, {0.4, 0.6}})), square, CanvasTool::select,
         TransformMode::scale, pts({{0.4, 0.6}, {0.5, 0.8}, {0.6, 1.0}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0.2, 0.2}, {1.0, 0.2}, {0.6, 1.0}}, 1e-6)); }, "use.scale"},
        {"perspective: each edge at vertex 0 turns about its midpoint", layerWith("a", rect(0.2, 0.2, 0.6, 0.6)), wide,
         CanvasTool::select, TransformMode::perspective, pts({{0.2, 0.2}, {0.25, 0.22}, {0.3, 0.25}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0.3, 0.25}, {0.6, 0.15}, {0.6, 0.6}, {0.1, 0.6}}, 1e-6)); },
         "use.perspective"},
        {"perspective: a quad with a handle moves the corner alone",
         layerWith("a", Shape::make({.kind = ShapeKind::quad,
                                     .vertices = {Vertex{{0.2, 0.2}}, Vertex{{0.6, 0.2}, std::nullopt, QPointF(0.05, 0)},
                                                  Vertex{{0.6, 0.6}}, Vertex{{0.2, 0.6}}}})),
         wide, CanvasTool::select, TransformMode::perspective, pts({{0.2, 0.2}, {0.25, 0.22}, {0.3, 0.25}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0.3, 0.25}, {0.6, 0.2}, {0.6, 0.6}, {0.2, 0.6}}, 1e-6)); },
         "use.perspective"},
        {"distort: the vertex follows the pointer", layerWith("a", rect(0.2, 0.2, 0.6, 0.6)), wide, CanvasTool::select,
         TransformMode::distort, pts({{0.6, 0.6}, {0.65, 0.6}, {0.7, 0.65}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0.2, 0.2}, {0.6, 0.2}, {0.7, 0.65}, {0.2, 0.6}}, 1e-6)); },
         "use.distort"},
        {"scale: the top edge's midpoint moves the edge across itself only", layerWith("a", rect(0.2, 0.3, 0.6, 0.7)), wide,
         CanvasTool::select, TransformMode::scale, pts({{0.4, 0.3}, {0.5, 0.25}, {0.6, 0.2}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.7}, {0.2, 0.7}}, 1e-6)); }, "use.scale"},
        {"skew: the top edge's midpoint slides the edge along itself", layerWith("a", rect(0.2, 0.3, 0.6, 0.7)), wide,
         CanvasTool::select, TransformMode::skew, pts({{0.4, 0.3}, {0.5, 0.25}, {0.6, 0.2}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0.4, 0.3}, {0.8, 0.3}, {0.6, 0.7}, {0.2, 0.7}}, 1e-6)); }, "use.skew"},
        {"handle: the opposite handle turns opposite and keeps its 0.1", layerWith("a", curvedTriangle()), wide,
         CanvasTool::select, TransformMode::distort, pts({{0.6, 0.2}, {0.6, 0.25}, {0.6, 0.3}}),
         [&] {
             // The end went to (0.6, 0.3), which is (0.1, 0.1) from the vertex at (0.5, 0.2). The
             // other handle takes only the opposite direction; its length of 0.1 is measured in
             // normalised units, so each part is -0.1 / √2, about -0.071.
             const Vertex& v = layer("a")->shape->vertices[1];
             EXPECT_TRUE(nearPoint(*v.outHandle, {0.1, 0.1}, 1e-6));
             EXPECT_TRUE(nearPoint(*v.inHandle, {-0.1 / std::sqrt(2.0), -0.1 / std::sqrt(2.0)}, 1e-6));
         },
         "use.bezier"},
        {"layer: every vertex moves with the pointer", layerWith("a", rect(0.2, 0.2, 0.6, 0.6)), wide, CanvasTool::select,
         TransformMode::distort, pts({{0.4, 0.4}, {0.45, 0.42}, {0.5, 0.45}}),
         [&] { EXPECT_TRUE(nearPoints(pointsOf("a"), {{0.3, 0.25}, {0.7, 0.25}, {0.7, 0.65}, {0.3, 0.65}}, 1e-6)); }, "use.move"},
        {"layer: out 10 px and back to 2 px moves it 2 px and tells nothing", layerWith("a", rect(0.2, 0.2, 0.6, 0.6)), wide,
         CanvasTool::select, TransformMode::distort, pts({{0.4, 0.4}, {0.4 + 10 / 960.0, 0.4}, {0.4 + 2 / 960.0, 0.4}}),
         [&] { EXPECT_NEAR(pointsOf("a")[0].x(), 0.2 + 2 / 960.0, 1e-6); }, ""},
        {"rotate: steps through the pivot are skipped, the rest turn the layer a quarter",
         layerWith("a", rect(0.3, 0.3, 0.7, 0.7)), wide, CanvasTool::select, TransformMode::rotate,
         pts({{0.6, 0.5}, {0.5, 0.5}, {0.5, 0.6}, {0.4, 0.5}}),
         [&] {
             // The pointer goes from the right of the pivot onto it, then below it, then to its
             // left. At the pivot there is no angle, so the steps in and out of it add nothing,
             // and only the quarter from below to the left counts.
             EXPECT_TRUE(nearPoints(pointsOf("a"), rect(0.3, 0.3, 0.7, 0.7)->rotate(std::numbers::pi / 2, a)->points(), 1e-6));
         },
         "use.rotate"},
        {"mesh point: its offset follows the pointer", meshed, wide, CanvasTool::select, TransformMode::distort,
         pts({{0.4, 0.2}, {0.42, 0.22}, {0.45, 0.25}}),
         [&] { EXPECT_TRUE(nearPoint(layer("a")->mesh->offsets[1], {0.05, 0.05}, 1e-6)); }, "use.mesh"},
        {"mask point: moves with the pointer on the output", masked, wide, CanvasTool::mask, TransformMode::distort,
         pts({{0.28, 0.28}, {0.3, 0.3}, {0.33, 0.33}}),
         [&] {
             // Compared on the output because the mask stores surface coordinates: there, 0.05 on
             // the output is 0.05 / 0.4 = 0.125 on this layer.
             const QuadMappingPtr l = layer("a");
             EXPECT_TRUE(nearPoint(onOutput(*l, l->mask->vertices[0].p), {0.28 + 0.05, 0.28 + 0.05}, 2e-3));
         },
         "use.mask_edit"},
        {"mask handle: its end moves with the pointer on the output", masked, wide, CanvasTool::mask, TransformMode::distort,
         pts({{0.52, 0.36}, {0.55, 0.36}, {0.57, 0.36}}),
         [&] {
             const QuadMappingPtr l = layer("a");
             const Vertex& v = l->mask->vertices[1];
             EXPECT_TRUE(nearPoint(onOutput(*l, v.p), {0.52, 0.28}, 1e-6)) << "the point stays";
             EXPECT_TRUE(nearPoint(onOutput(*l, v.p + *v.outHandle), {0.57, 0.36}, 2e-3));
         },
         "use.mask_edit"},
        {"shape: a band of 0.3 × 0.011 drops the 0.4 square at its centre", layerWith("a", rect(0.7, 0.7, 0.9, 0.9)), wide,
         CanvasTool::shape, TransformMode::distort, pts({{0.2, 0.2}, {0.3, 0.2}, {0.5, 0.2 + 6 / 540.0}}),
         [&] {
             ASSERT_EQ(scene()->mappings.size(), 2u);
             // The band runs from y 0.2 to 0.2 + 6 / 540, so its middle is 3 / 540 further down.
             // Across it runs from 0.2 to 0.5 with its middle at 0.35, which puts the square's
             // sides at 0.15 and 0.55.
             const double y = 0.2 + 3 / 540.0;
             EXPECT_TRUE(nearPoints(scene()->mappings.back()->shape->points(),
                                    rect(0.15, y - 0.2, 0.55, y + 0.2)->points(), 1e-6));
             EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);
         },
         "use.shape"},
        {"shape: a band becomes the shape", layerWith("a", rect(0.7, 0.7, 0.9, 0.9)), wide, CanvasTool::shape,
         TransformMode::distort, pts({{0.5, 0.5}, {0.3, 0.3}, {0.2, 0.1}}),
         [&] { EXPECT_TRUE(nearPoints(scene()->mappings.back()->shape->points(), rect(0.2, 0.1, 0.5, 0.5)->points(), 1e-6)); },
         "use.shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadOn(c.resolution, {c.layer});
        container.notifier(canvasToolProvider).set(c.tool);
        container.notifier(transformModeProvider).set(c.mode);
        container.notifier(selectionProvider).select(QStringLiteral("a"));
        // Cleared after the setup and before the drag, so that lastUse finds only what this drag
        // sent, or nothing where no event is expected.
        analytics->events.clear();
        drainEvents();
        const ScenePtr before = scene();
        drag(c.path);
        c.check();
        EXPECT_EQ(lastUse().value_or(""), c.use);
        if (!c.use.isEmpty()) {
            EXPECT_GE(analytics->events.back().properties.value("ms").toLongLong(), 0);
        }
        const ScenePtr after = scene();
        // Stops here if the drag changed nothing, because the undo and redo checks below would
        // then prove nothing.
        ASSERT_NE(after, before);
        controller().undo();
        EXPECT_EQ(scene(), before) << "one undo restores the scene";
        // Every pointer move edits the scene, so an empty history after a single undo shows that
        // they were all merged.
        EXPECT_FALSE(history().canUndo) << "the drag was one step";
        controller().redo();
        EXPECT_EQ(scene(), after);
        clock->advance(1s);
    }
}

TEST_F(CanvasDrags, TheRotateHintShowsTheTurnWhileTheDragRuns) {
    loadOn(wide, {layerWith("a", rect(0.3, 0.3, 0.7, 0.7))});
    container.notifier(canvasToolProvider).set(CanvasTool::rotate);
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    drainEvents();
    // The turn is shown in the hint's last label. Its idle text is kept to check that releasing
    // the pointer brings it back.
    auto* text = canvas->rotateHint()->findChildren<QLabel*>().back();
    const QString idle = text->text();
    // Anywhere on the canvas: from below the pivot round to its left, a quarter turn clockwise.
    drag(pts({{0.5, 0.9}, {0.45, 0.85}, {0.1, 0.5}}), [&] { EXPECT_EQ(text->text(), "90.0°"); });
    EXPECT_EQ(text->text(), idle);
    EXPECT_TRUE(nearPoints(pointsOf("a"), rect(0.3, 0.3, 0.7, 0.7)->rotate(std::numbers::pi / 2, 16.0 / 9.0)->points(), 1e-6));
}

// Drags that never edit the scene: drawn points' handles, the view, and every drag outside the
// normal output mode.
TEST_F(CanvasDrags, DrawingPanningAndBlackoutDragsLeaveTheScene) {
    loadOn(wide, {layerWith("a", rect(0.2, 0.2, 0.6, 0.6))});
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    // Compared only at the very end, so it covers the pen, mask and blackout drags together.
    const ScenePtr before = scene();

    container.notifier(canvasToolProvider).set(CanvasTool::pen);
    // The press sets the point and the pull of 0.05 to the right its outgoing handle; the incoming
    // one mirrors it.
    drag(pts({{0.3, 0.3}, {0.32, 0.3}, {0.35, 0.3}}));
    ASSERT_EQ(draft()->size(), 1u);
    EXPECT_TRUE(nearPoint(draft()->front().p, {0.3, 0.3}, 1e-6));
    EXPECT_TRUE(nearPoint(*draft()->front().outHandle, {0.05, 0}, 1e-6));
    EXPECT_TRUE(nearPoint(*draft()->front().inHandle, {-0.05, 0}, 1e-6));
    EXPECT_EQ(lastUse(), "use.pen");
    // At zoom 2 a 4 px drag is 0.002: the new point gets no handles.
    setView(viewOf(2));
    drag(pts({{0.1, 0.1}, {0.1 + 2 / 960.0, 0.1}, {0.1 + 2 / 960.0, 0.1}}));
    ASSERT_EQ(draft()->size(), 2u);
    EXPECT_FALSE(draft()->back().hasHandles());
    setView(QMatrix4x4());

    // The mask's drawn points and handles are in the layer's surface: its 0.4 wide box makes
    // 0.05 on the output 0.125 of the surface.
    container.notifier(canvasToolProvider).set(CanvasTool::mask);
    drag(pts({{0.4, 0.4}, {0.42, 0.4}, {0.45, 0.4}}));
    // One point and not three: changing from the pen to the mask tool has started a new draft.
    ASSERT_EQ(draft()->size(), 1u);
    // (0.4 - 0.2) / 0.4 = 0.5, the middle of the layer's surface.
    EXPECT_TRUE(nearPoint(draft()->front().p, {0.5, 0.5}, 1e-6));
    EXPECT_TRUE(nearPoint(*draft()->front().outHandle, {0.125, 0}, 1e-6));
    EXPECT_EQ(lastUse(), "use.mask_draw");

    container.notifier(canvasToolProvider).set(CanvasTool::select);
    container.notifier(outputModeProvider).set(OutputMode::blackout);
    analytics->events.clear();
    drag(pts({{0.4, 0.4}, {0.42, 0.4}, {0.45, 0.42}}));
    // The view's last column holds the shift in canvas pixels. The output is 960 × 540 there, so
    // the drag of (0.05, 0.02) comes to 48 and 10.8.
    EXPECT_NEAR(view()(0, 3), 48, 1e-3) << "a drag on a layer pans in blackout";
    EXPECT_NEAR(view()(1, 3), 10.8, 1);
    EXPECT_EQ(scene(), before);
    EXPECT_FALSE(history().canUndo);
    EXPECT_TRUE(analytics->events.empty());
}

// Two fingers on the selected layer transform it from its shape at the start; anywhere else they
// zoom the view, within 0.1 .. 10. Neither changes the selection.
TEST_F(CanvasDrags, TwoFingersPinchTheSelectedLayerOrZoomTheView) {
    loadOn(wide, {layerWith("a", rect(0.3, 0.3, 0.7, 0.7))});
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    drainEvents();
    // Qt 6.4 leaves the device to the caller.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    // Puts one finger on each side of the centre, `from` pixels away at first and `to` pixels at
    // the end, so the pinch scales by to / from.
    const auto pinch = [&](const QPointF& centre, double from, double to) {
        const QPoint c = at(centre);
        const QPoint a0(static_cast<int>(from), 0), a1(static_cast<int>(to), 0);
        // The touch sequence is sent when the temporary is destroyed at the end of the statement,
        // so both fingers must be chained in one statement to arrive in the same event.
        QTest::touchEvent(canvas, device.get()).press(0, c - a0, canvas).press(1, c + a0, canvas);
        QTest::touchEvent(canvas, device.get()).move(0, c - a1, canvas).move(1, c + a1, canvas);
        QTest::touchEvent(canvas, device.get()).release(0, c - a1, canvas).release(1, c + a1, canvas);
        drainEvents();
    };

    ScenePtr before = scene();
    pinch({0.5, 0.5}, 40, 80);
    EXPECT_TRUE(nearPoints(pointsOf("a"), rect(0.1, 0.1, 0.9, 0.9)->points(), 1e-6));
    EXPECT_EQ(view(), QMatrix4x4()) << "a pinch on the layer leaves the view";
    EXPECT_EQ(selection(), std::optional<QString>("a"));
    EXPECT_EQ(lastUse(), "use.pinch");
    controller().undo();
    EXPECT_EQ(scene(), before);
    EXPECT_FALSE(history().canUndo);
    clock->advance(1s);

    pinch({0.5, 0.5}, 100, 2);
    // 2 / 100 would be a factor of 0.02. Held at 0.05, the half width of 0.2 becomes 0.01 around
    // the centre.
    EXPECT_TRUE(nearPoints(pointsOf("a"), rect(0.49, 0.49, 0.51, 0.51)->points(), 1e-6)) << "no smaller than 0.05";
    controller().undo();
    clock->advance(1s);

    // The fingers turn a quarter clockwise while their midpoint travels by (0.1, 0.1): the layer
    // turns about where they landed, then follows them.
    const QPoint from = at(0.5, 0.5), to = at(0.6, 0.6);
    QTest::touchEvent(canvas, device.get()).press(0, from - QPoint(60, 0), canvas).press(1, from + QPoint(60, 0), canvas);
    // The left finger goes to the top and the right one to the bottom, a clockwise quarter. Both
    // stay 60 px from their midpoint, so the size does not change.
    QTest::touchEvent(canvas, device.get()).move(0, to - QPoint(0, 60), canvas).move(1, to + QPoint(0, 60), canvas);
    QTest::touchEvent(canvas, device.get()).release(0, to - QPoint(0, 60), canvas).release(1, to + QPoint(0, 60), canvas);
    drainEvents();
    // Worked back from the whole pixels the fingers really used, since rounding could put them
    // further from (0.5, 0.5) than the tolerance of 1e-6 allows.
    const QPointF anchor = canvas->geometry().toNormalized(from);
    const QPointF travel = canvas->geometry().toNormalized(to) - anchor;
    EXPECT_TRUE(nearPoints(pointsOf("a"),
                           rect(0.3, 0.3, 0.7, 0.7)->rotate(std::numbers::pi / 2, 16.0 / 9.0, anchor)->translate(travel)->points(),
                           1e-6));
    controller().undo();

    before = scene();
    analytics->events.clear();
    // This centre is off the layer, which begins at 0.3, so the pinch goes to the view and sends
    // no event.
    pinch({0.1, 0.1}, 20, 40);
    EXPECT_NEAR(canvasZoomOf(view()), 2, 1e-4);
    EXPECT_EQ(scene(), before);
    EXPECT_TRUE(analytics->events.empty());
    // 4 × 50 / 10 would be 20 and is held at 10. Below, 0.2 × 5 / 50 would be 0.02 and is held at
    // 0.1.
    setView(viewOf(4));
    pinch({0.1, 0.1}, 10, 50);
    EXPECT_NEAR(canvasZoomOf(view()), 10, 1e-4);
    setView(viewOf(0.2));
    pinch({2.5, 2.5}, 50, 5);
    EXPECT_NEAR(canvasZoomOf(view()), 0.1, 1e-4);
    EXPECT_EQ(selection(), std::optional<QString>("a"));
}
