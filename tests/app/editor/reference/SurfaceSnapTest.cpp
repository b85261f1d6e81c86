/*
 * Tests snapping at two levels: the pure mapping of photo points into output coordinates through a
 * calibration quad, and the edit that puts four points onto the selected layer. The edit tests run
 * through one fixture: layers are loaded, a layer is selected, snap() edits the scene held by the
 * container, and the returned message, the scene and the undo history are read back. The selection
 * has to be set before snap(), because the edit receives only the container, the points and the
 * translations.
 */
#include "EditorTestSupport.h"
#include "ReferenceTestSupport.h"

#include "editor/reference/SurfaceSnap.h"
#include "l10n/AppLocalizations.h"

#include <cmath>
#include <limits>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Corners run top left, top right, bottom right, bottom left with y pointing down. The trapezoid
// below lists them in the same order, so corner i of one maps to corner i of the other.
const Quad unitSquare{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
// The output box as a camera below the projector sees it.
const Quad trapezoid{QPointF(0.2, 0.1), QPointF(0.8, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)};

class SurfaceSnap : public EditorFixture {
protected:
    // The language is fixed because the tests compare whole messages.
    SurfaceSnap() { useLanguage("en"); }
    QString snap(const Quad& points) { return snapLayerToSurface(container, points, *lookupAppLocalizations("en")); }
    void select(const QString& id) { container.notifier(selectionProvider).select(id); }

    // No two sides are parallel to each other, so swapped or rotated corners would show up in the
    // comparison.
    const Quad found{QPointF(0.1, 0.2), QPointF(0.7, 0.15), QPointF(0.75, 0.8), QPointF(0.05, 0.9)};
};

}  // namespace

TEST(SurfaceMapping, PhotoPointsReachTheOutputThroughTheCalibration) {
    const Quad found{QPointF(0.3, 0.2), QPointF(0.6, 0.25), QPointF(0.65, 0.7), QPointF(0.25, 0.6)};
    // The unit square maps photo points to themselves.
    expectQuadNear(*photoPointsToOutput(unitSquare, found), found, "unit square");
    // The calibrated area itself is the whole output.
    expectQuadNear(*photoPointsToOutput(trapezoid, trapezoid), unitSquare, "skewed quad");
    // A degenerate calibration (three corners on one line) has no inverse: the points stay.
    const Quad collinear{QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(0, 1)};
    // Unlike a point that is not finite, a calibration without an inverse still yields a value:
    // the input itself.
    expectQuadNear(*photoPointsToOutput(collinear, found), found, "degenerate quad");
    // A corner that does not map to a finite point refuses the whole surface.
    Quad unreachable = found;
    // One bad coordinate is enough. The other three corners stay valid, so a result here would
    // mean the corners were judged one by one.
    unreachable[2] = QPointF(std::numeric_limits<double>::infinity(), 0.5);
    EXPECT_FALSE(photoPointsToOutput(trapezoid, unreachable));
    unreachable[2] = QPointF(std::nan(""), 0.5);
    // Even the calibration that changes nothing must refuse a NaN rather than pass it through.
    EXPECT_FALSE(photoPointsToOutput(unitSquare, unreachable));
    // The largest surface that maps is used.
    const std::optional<Quad> first = firstMappedSurface(trapezoid, {unreachable, trapezoid, found});
    ASSERT_TRUE(first);
    // The candidates are tried in the order given. The first is skipped, the trapezoid maps onto
    // the unit square, and found, which would map too, is not reached; the result therefore tells
    // which one was taken.
    expectQuadNear(*first, unitSquare, "first finite");
    EXPECT_FALSE(firstMappedSurface(trapezoid, {unreachable}));
    EXPECT_FALSE(firstMappedSurface(trapezoid, {}));
}

TEST_F(SurfaceSnap, QuadsAndEllipsesTakeThePointsAsTheirFirstFourVertices) {
    for (const ShapeKind kind : {ShapeKind::quad, ShapeKind::ellipse}) {
        QuadMappingPtr target = colourLayer("a", "out-1", Shape::ofKind(kind, QuadMapping::defaultCorners()));
        target = target->copyWith({.name = QStringLiteral("Wall")});
        loadLayers({target});
        select("a");
        // Taken after loading and selecting, so the history expected below is just this scene and
        // the snapped one: the snap is a single undo step.
        const ScenePtr before = scene();
        EXPECT_EQ(snap(found), "Vertices of \"Wall\" snapped to the surface.");
        EXPECT_TRUE(nearPoints(layer("a")->corners(), quadPoints(found)));
        EXPECT_EQ(layer("a")->shape->kind, kind);
        EXPECT_EQ(scene()->mappings.size(), 1u);
        expectHistory({before, scene()});
    }
}

TEST_F(SurfaceSnap, ALockedLayerStaysAndTheMessageSaysSo) {
    loadLayers({colourLayer("a")->copyWith({.name = QStringLiteral("Door"), .locked = true})});
    select("a");
    const Snapshot before = snapshot();
    EXPECT_EQ(snap(found), "\"Door\" is locked; its vertices were not moved.");
    expectUntouched(before, "locked layer");
}

TEST_F(SurfaceSnap, WithoutAFourCornerLayerABlankLayerIsAddedInTwoSteps) {
    struct Case {
        const char* name;
        std::optional<QString> selected;
    };
    // A triangle has three vertices and cannot take four points, so selecting it must end like
    // selecting nothing: the triangle stays and a second layer appears.
    for (const Case& c : {Case{"nothing", std::nullopt}, Case{"triangle", QStringLiteral("t")}}) {
        loadLayers({colourLayer("t", "out-1", triangle())});
        container.notifier(selectionProvider).select(c.selected);
        const ScenePtr before = scene();
        EXPECT_EQ(snap(found), "Blank layer created over the detected surface.") << c.name;
        ASSERT_EQ(scene()->mappings.size(), 2u) << c.name;
        const QuadMappingPtr added = scene()->mappings.back();
        EXPECT_EQ(selection(), added->id) << c.name;
        EXPECT_EQ(added->shape->kind, ShapeKind::quad);
        EXPECT_TRUE(nearPoints(added->corners(), quadPoints(found))) << c.name;
        // The first undo takes back only the shape, so two layers remain; the second removes the
        // layer and brings back the scene from before.
        controller().undo();
        EXPECT_EQ(scene()->mappings.size(), 2u) << "the blank layer is one step, its shape another";
        controller().undo();
        EXPECT_EQ(scene(), before) << c.name;
    }
}
