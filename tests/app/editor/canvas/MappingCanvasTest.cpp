/*
 * Sends real mouse and wheel events to a shown canvas and checks the outcome in the shared state:
 * selection, scene, view matrix, active tool, draft and properties requests. Input positions are
 * given in normalised output coordinates and turned into pixels with at(), which depends on the
 * current view. Results that arrive through the event loop or after the double-tap wait are read
 * only after runUntil() or drainEvents(); the others are read at once.
 */
#include "CanvasWidgetFixture.h"

#include "show/PropertiesRequest.h"
#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "editor/canvas/DraftBar.h"
#include "show/DraftNotifier.h"
#include "editor/canvas/TransformBar.h"

#include <QApplication>
#include <QWheelEvent>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

class CanvasWidget : public CanvasWidgetFixture {
protected:
    CanvasWidget() {
        // The tests rely on this layout: 0.25,0.25 hits "lower", 0.75,0.25 hits "locked", 0.5,0.8
        // hits "tri", and 0.5,0.3 lies in the gap between all three.
        loadLayers({layerWith("lower", rect(0.1, 0.1, 0.4, 0.4)), layerWith("locked", rect(0.6, 0.1, 0.9, 0.4), {.locked = true}),
                    layerWith("tri", Shape::triangle({QPointF(0.5, 0.5), QPointF(0.7, 0.9), QPointF(0.3, 0.9)}))});
        container.notifier(selectionProvider).select(std::nullopt);
        // `canvas` is null until this call, and at() goes through it, so no position can be
        // computed earlier.
        showCanvas();
    }
};

}  // namespace

TEST_F(CanvasWidget, AClickSelectsALayerAndAClickOnEmptyCanvasClearsIt) {
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(0.25, 0.25));
    // The select tool holds a tap back in case a second one follows, so the selection changes only
    // after a wait.
    EXPECT_TRUE(runUntil([&] { return selection() == "lower"; }));
    // A focused vertex is set so that the click on nothing can be seen to clear it along with the
    // selection.
    container.notifier(focusedVertexProvider).set(2);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(0.5, 0.3));
    EXPECT_TRUE(runUntil([&] { return !selection(); }));
    EXPECT_EQ(container.read(focusedVertexProvider), std::nullopt);
}

TEST_F(CanvasWidget, ARightClickSelectsAndOpensTheTransformMenuExceptOnALockedLayer) {
    QTest::mouseClick(canvas, Qt::RightButton, {}, at(0.75, 0.25));
    EXPECT_EQ(selection(), std::optional<QString>("locked"));
    // Pending events run first; otherwise a menu that opens late would go unnoticed by the check
    // for none.
    drainEvents();
    EXPECT_EQ(visibleMenu(), nullptr);

    QTest::mouseClick(canvas, Qt::RightButton, {}, at(0.25, 0.25));
    EXPECT_EQ(selection(), std::optional<QString>("lower"));
    QMenu* menu = nullptr;
    // The menu opens through the event loop, and the test must stop here if it doesn't, as the
    // pointer is used next.
    ASSERT_TRUE(runUntil([&] { return (menu = visibleMenu()) != nullptr; }));
    EXPECT_EQ(menu->actions().front()->text(), "Distort");
    menu->close();

    // Nothing under the pointer: nothing happens.
    QTest::mouseClick(canvas, Qt::RightButton, {}, at(0.5, 0.3));
    EXPECT_EQ(selection(), std::optional<QString>("lower"));
}

TEST_F(CanvasWidget, APressOnEmptyCanvasPansAndALockedLayerIsSelectedNotDragged) {
    container.notifier(selectionProvider).select(QStringLiteral("lower"));
    const ScenePtr before = scene();
    // Positions are taken before the view moves.
    const QPoint empty = at(0.5, 0.3);
    QTest::mousePress(canvas, Qt::LeftButton, {}, empty);
    QTest::mouseMove(canvas, empty + QPoint(10, 0));
    QTest::mouseMove(canvas, empty + QPoint(40, 20));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, empty + QPoint(40, 20));
    // Column 3 of the matrix holds the translation. The view moves by the full 40,20 from the
    // press, so the distance spent on crossing the slop is not lost.
    EXPECT_NEAR(view()(0, 3), 40, 1e-4);
    EXPECT_NEAR(view()(1, 3), 20, 1e-4);
    EXPECT_EQ(selection(), std::optional<QString>("lower")) << "a press on nothing keeps the selection";
    EXPECT_EQ(canvas->target(), DragTarget::none);

    const QMatrix4x4 panned = view();
    // Computed only now, because the pan above has moved the layer on screen.
    const QPoint locked = at(0.75, 0.25);
    QTest::mousePress(canvas, Qt::LeftButton, {}, locked);
    QTest::mouseMove(canvas, locked + QPoint(10, 0));
    // Read while the button is still down, since the target is also none after a release.
    EXPECT_EQ(canvas->target(), DragTarget::none);
    QTest::mouseMove(canvas, locked + QPoint(50, 30));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, locked + QPoint(50, 30));
    EXPECT_EQ(selection(), std::optional<QString>("locked"));
    EXPECT_EQ(view(), panned) << "a locked layer does not pan";
    EXPECT_EQ(scene(), before);
}

TEST_F(CanvasWidget, TheRotateToolSelectsWhatItTurns) {
    container.notifier(canvasToolProvider).set(CanvasTool::rotate);
    // A tap selects the top-most layer; a tap on empty canvas keeps the selection.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(0.25, 0.25));
    // Read straight after the click: unlike with the select tool, no wait is needed here.
    EXPECT_EQ(selection(), std::optional<QString>("lower"));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(0.5, 0.3));
    EXPECT_EQ(selection(), std::optional<QString>("lower"));

    // A drag turns the selected layer from anywhere; without one, the layer under the press,
    // unless it is locked.
    const auto drag = [&](const QPoint& from) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, from + QPoint(20, 0));
        const DragTarget target = canvas->target();
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(20, 0));
        return target;
    };
    // The press lands on "locked", yet the selected "lower" is what turns, so the lock under the
    // pointer doesn't matter.
    EXPECT_EQ(drag(at(0.75, 0.25)), DragTarget::rotate);
    EXPECT_EQ(selection(), std::optional<QString>("lower"));
    container.notifier(selectionProvider).select(std::nullopt);
    // With nothing selected and only a locked layer under the press, the drag falls back to
    // panning the view.
    EXPECT_EQ(drag(at(0.75, 0.25)), DragTarget::pan);
    EXPECT_EQ(selection(), std::nullopt) << "a locked layer is not taken";
    // The pan has shifted the view, so this position is worked out afresh and still falls inside
    // "tri".
    EXPECT_EQ(drag(at(0.5, 0.8)), DragTarget::rotate);
    EXPECT_EQ(selection(), std::optional<QString>("tri"));
}

TEST_F(CanvasWidget, CtrlWheelZoomsAboutThePointerAndTheWheelPans) {
    const QPointF pointer = at(0.25, 0.25);
    // at() rounds to whole pixels, so the reference point is computed back from the rounded pixel
    // instead of being taken as 0.25,0.25.
    const QPointF output = canvas->geometry().toNormalized(pointer);
    // Thirty notches of 120 are enough to run into the zoom limit, so the steps that arrive at the
    // limit are covered too and must not shift the view.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent wheel(pointer, canvas->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
    }
    EXPECT_NEAR(canvasZoomOf(view()), MappingCanvas::maxZoom, 1e-4);
    EXPECT_TRUE(nearPoint(canvas->geometry().toNormalized(pointer), output, 1e-4)) << "the point under the pointer stays";

    const QMatrix4x4 before = view();
    QWheelEvent wheel(pointer, canvas->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    // One notch down moves the content up by 60 px, half of the wheel's angle delta, while the
    // zoom stays as it was.
    EXPECT_NEAR(view()(1, 3) - before(1, 3), -60, 1e-3);
    EXPECT_NEAR(canvasZoomOf(view()), MappingCanvas::maxZoom, 1e-4);
}

TEST_F(CanvasWidget, ADoubleClickSelectsAndAsksForThePropertiesOrInsertsAVertex) {
    // The provider holds a running count, so the test compares it with this starting value.
    const int requests = container.read(propertiesRequestProvider);
    // A double click comes as a press, a release, a double-click event and a release.
    const auto doubleClick = [&](const QPoint& where) {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, where);
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, where);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, where);
        drainEvents();
    };
    doubleClick(at(0.25, 0.25));
    EXPECT_EQ(selection(), std::optional<QString>("lower"));
    // Exactly one more: the two clicks of a double click together make a single request.
    EXPECT_EQ(container.read(propertiesRequestProvider), requests + 1);

    container.notifier(selectionProvider).select(QStringLiteral("tri"));
    // The middle of the bottom edge, which runs from 0.7,0.9 to 0.3,0.9. The new vertex makes
    // four, so the shape can no longer be a triangle and becomes a polygon.
    doubleClick(at(0.5, 0.9));
    EXPECT_EQ(layer("tri")->shape->vertices.size(), 4u);
    EXPECT_EQ(layer("tri")->shape->kind, ShapeKind::polygon);
}

TEST_F(CanvasWidget, BarsFollowTheToolAndSitAboveTheBottomEdge) {
    container.notifier(selectionProvider).select(QStringLiteral("lower"));
    drainEvents();
    EXPECT_FALSE(canvas->transformBar()->isHidden());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the true edge. In
    // a canvas 540 high the bar ends at 528, leaving a 12 px gap.
    EXPECT_EQ(canvas->transformBar()->geometry().bottom() + 1, canvas->height() - 12);
    EXPECT_TRUE(canvas->draftBar()->isHidden());

    container.notifier(canvasToolProvider).set(CanvasTool::pen);
    drainEvents();
    EXPECT_TRUE(canvas->transformBar()->isHidden());
    ASSERT_FALSE(canvas->draftBar()->isHidden());
    EXPECT_EQ(canvas->draftBar()->geometry().bottom() + 1, canvas->height() - 12);
    // The tolerance of one pixel absorbs integer rounding of the centre.
    EXPECT_NEAR(canvas->draftBar()->geometry().center().x(), canvas->width() / 2, 1);

    // Finishing a pen drawing of three points adds the polygon and comes back to select.
    for (const QPointF p : {QPointF(0.1, 0.6), QPointF(0.2, 0.6), QPointF(0.15, 0.8)})
        container.notifier(draftProvider).add(Vertex{p});
    // The vertices went into the shared draft without any mouse input, and the canvas reads them
    // from there when it finishes.
    canvas->finishDraft();
    // Three layers from the fixture plus the new one, which is appended last.
    EXPECT_EQ(scene()->mappings.size(), 4u);
    EXPECT_EQ(scene()->mappings.back()->shape->kind, ShapeKind::polygon);
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);
    // An emptied draft means the next drawing does not begin with these three points.
    EXPECT_TRUE(container.read(draftProvider)->empty());

    container.notifier(canvasToolProvider).set(CanvasTool::rotate);
    drainEvents();
    EXPECT_FALSE(canvas->rotateHint()->isHidden());
    EXPECT_TRUE(canvas->draftBar()->isHidden());
    EXPECT_EQ(canvas->rotateHint()->geometry().bottom() + 1, canvas->height() - 12);
}
