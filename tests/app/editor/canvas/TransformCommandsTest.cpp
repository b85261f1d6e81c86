/*
 * Applies the transform actions and modes to the selected layer and checks the resulting outline,
 * the undo history and the recorded usage events. Each test loads layers, selects one by id and
 * calls the commands, which find their target through the selection in the container. Scenes are
 * kept before and after an action and compared, which shows both that an edit happened and how
 * many undo steps it made. Coordinates are fractions of the output, so lengths and angles have to
 * be judged in pixels.
 */
#include "CanvasTestSupport.h"

#include "show/CanvasToolProviders.h"
#include "editor/canvas/TransformCommands.h"
#include "l10n/LocalizationScope.h"

#include <QMenu>

#include <cmath>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// Binds the commands to the fixture's container. A test has to load layers and select one before
// apply() has anything to act on.
class TransformCommandsTest : public EditorFixture {
protected:
    TransformCommands commands{container};

    void select(const QString& id) { container.notifier(selectionProvider).select(id); }
    // Looks the layer up anew on each call, so after an edit it returns the current outline.
    ShapePtr shapeOf(const QString& id) { return layer(id)->shape; }
};

// Side lengths of a quad in output pixels of a 1920 × 1080 output.
std::vector<double> pixelSides(const Shape& shape) {
    std::vector<double> sides;
    for (std::size_t i = 0; i < shape.vertices.size(); ++i) {
        // The index wraps, so the last side joins the last vertex to the first.
        const QPointF d = shape.vertices[(i + 1) % shape.vertices.size()].p - shape.vertices[i].p;
        // Scaled to pixels before measuring, since a fraction is worth 1920 px across but 1080 px
        // down: 0.140625 wide and 0.25 high are both 270 px.
        sides.push_back(std::hypot(d.x() * 1920, d.y() * 1080));
    }
    return sides;
}

}  // namespace

TEST_F(TransformCommandsTest, AQuarterTurnStaysSquareInOutputPixels) {
    // 270 × 270 output pixels.
    loadLayers({layerWith("l", rect(0.4, 0.375, 0.540625, 0.625))});
    select("l");
    const ScenePtr loaded = scene();
    commands.apply(TransformAction::rotate90cw);
    // A turn done on the plain fractions would swap 0.140625 and 0.25 and give sides of 480 and
    // about 152 px, so equal sides show that the output's aspect is taken into account.
    for (const double side : pixelSides(*shapeOf("l"))) EXPECT_NEAR(side, 270, 1e-6);
    EXPECT_EQ(analytics->names().back(), "use.rotate90_cw");
    // Two quarter turns within 300 ms are one step.
    clock->advance(100ms);
    commands.apply(TransformAction::rotate90cw);
    controller().undo();
    EXPECT_EQ(scene(), loaded);
}

TEST_F(TransformCommandsTest, TwoFlipsRestoreTheOutline) {
    loadLayers({layerWith("l", triangle())});
    select("l");
    const std::vector<QPointF> original = shapeOf("l")->points();
    commands.apply(TransformAction::flipH);
    // Makes sure one flip does move the points; otherwise two flips without any effect would pass
    // the check below.
    EXPECT_FALSE(nearPoints(shapeOf("l")->points(), original));
    commands.apply(TransformAction::flipH);
    // The tolerance of 1e-12 leaves room for rounding alone.
    EXPECT_TRUE(nearPoints(shapeOf("l")->points(), original, 1e-12));
    commands.apply(TransformAction::flipV);
    commands.apply(TransformAction::flipV);
    EXPECT_TRUE(nearPoints(shapeOf("l")->points(), original, 1e-12));
}

TEST_F(TransformCommandsTest, ResetGivesTheBoundingRectangle) {
    // A rotated quad keeps its kind and becomes its axis-aligned bounds.
    loadLayers({layerWith("quad", Shape::quad({QPointF(0.5, 0.2), QPointF(0.7, 0.5), QPointF(0.5, 0.8), QPointF(0.3, 0.5)}))});
    select("quad");
    commands.apply(TransformAction::reset);
    EXPECT_EQ(shapeOf("quad")->kind, ShapeKind::quad);
    // The bounds run from 0.3 to 0.7 across and 0.2 to 0.8 down, with corners listed clockwise
    // from the top left.
    EXPECT_TRUE(nearPoints(shapeOf("quad")->points(),
                           {QPointF(0.3, 0.2), QPointF(0.7, 0.2), QPointF(0.7, 0.8), QPointF(0.3, 0.8)}));

    // A triangle becomes the quad of its bounds in one step, its vertex keyframes dropped.
    const QuadMappingPtr animated = layerWith("tri", triangle())
                                        ->withKeyframe(AnimProp::vertexX(0), Duration(0), 0.5)
                                        ->withKeyframe(AnimProp::opacity(), Duration(0), 0.8);
    loadLayers({animated});
    select("tri");
    // Taken after loading, so the history check at the end covers the reset alone: the outline and
    // the keyframes have to change in the same step.
    const ScenePtr before = scene();
    commands.apply(TransformAction::reset);
    EXPECT_EQ(shapeOf("tri")->kind, ShapeKind::quad);
    EXPECT_TRUE(nearPoints(shapeOf("tri")->points(),
                           {QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)}));
    ASSERT_EQ(layer("tri")->keyframes.size(), 1u);
    EXPECT_EQ(layer("tri")->keyframes[0].prop, AnimProp::opacity());
    expectHistory({before, scene()});
}

TEST_F(TransformCommandsTest, ActionsLeaveLockedLayersGroupsAndNothingAlone) {
    loadLayers({layerWith("l", triangle(), {.locked = true})});
    const ScenePtr before = scene();
    for (const std::optional<QString>& selection : {std::optional<QString>("l"), std::optional<QString>("group-1"),
                                                    std::optional<QString>()}) {
        // Every action runs against a locked layer, a group and an empty selection in turn.
        // Nothing is undone in between, so one comparison at the end covers them all.
        container.notifier(selectionProvider).select(selection);
        for (const TransformAction action : allTransformActions) commands.apply(action);
    }
    EXPECT_EQ(scene(), before);
    // An action that changes nothing is not recorded as used either.
    EXPECT_TRUE(analytics->events.empty());
}

TEST_F(TransformCommandsTest, MeshModeAddsAFlatMeshOnce) {
    loadLayers({layerWith("quad", rect(0.2, 0.2, 0.6, 0.6)), layerWith("tri", triangle())});
    select("quad");
    const ScenePtr before = scene();
    commands.selectMode(TransformMode::mesh);
    EXPECT_EQ(container.read(transformModeProvider), TransformMode::mesh);
    ASSERT_TRUE(layer("quad")->mesh);
    EXPECT_EQ(layer("quad")->mesh->cols, 3);
    EXPECT_EQ(layer("quad")->mesh->rows, 3);
    EXPECT_TRUE(layer("quad")->mesh->isFlat());
    const ScenePtr withMesh = scene();
    // The mode is already mesh, and the second call must neither replace the mesh nor add an undo
    // step; the history below has only two scenes.
    commands.selectMode(TransformMode::mesh);
    EXPECT_EQ(scene(), withMesh) << "a layer with a mesh keeps it";
    expectHistory({before, withMesh});

    select("tri");
    // The mode is still mesh from the quad above, so it is left first to make the next call a real
    // switch.
    commands.selectMode(TransformMode::distort);
    commands.selectMode(TransformMode::mesh);
    EXPECT_EQ(container.read(transformModeProvider), TransformMode::mesh);
    // The mode changes for a triangle too, but the layer gets no mesh.
    EXPECT_FALSE(layer("tri")->mesh);
}

TEST_F(TransformCommandsTest, TheMenuOffersTheModesAndActions) {
    useLanguage("en");
    loadLayers({layerWith("l", rect(0.2, 0.2, 0.6, 0.6))});
    select("l");
    // Skew is made the current mode so that its entry, and not the first in the menu, carries the
    // mark.
    container.notifier(transformModeProvider).set(TransformMode::skew);
    QWidget parent;
    LocalizationScope::install(parent, lookupAppLocalizations("en"));
    // The call returns while the menu is open, so the test can read its entries and trigger one.
    QMenu* menu = commands.showMenu(&parent, QPoint(10, 10));
    QStringList entries;
    QAction* flip = nullptr;
    for (QAction* action : menu->actions()) {
        // Separators become "-", which lets one list check the order and the grouping together.
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->text() == "Flip horizontal") flip = action;
        if (action->text() == "Skew") {
            EXPECT_FALSE(action->icon().isNull()) << "the current mode is checked";
        }
        if (action->text() == "Scale") {
            EXPECT_TRUE(action->icon().isNull());
        }
    }
    EXPECT_EQ(entries, (QStringList{"Distort", "Scale", "Skew", "Perspective", "Rotate", "Mesh", "-",
                                    "Rotate 90° clockwise", "Rotate 90° counter-clockwise", "Rotate 180°",
                                    "Flip horizontal", "Flip vertical", "Reset shape (rectangle)"}));
    // `flip` stays null if no entry has that text, so the test stops here instead of dereferencing
    // it.
    ASSERT_NE(flip, nullptr);
    const ScenePtr before = scene();
    flip->trigger();
    EXPECT_NE(scene(), before);
    menu->close();
}
