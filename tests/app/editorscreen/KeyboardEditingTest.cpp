/*
 * Calls the keyboard commands of the editor directly, without key events, and checks what they do
 * to the scene, the focused vertex and the analytics. Selection and focus are set through the
 * container's providers, and KeyboardEditing reads them from the same container. A flag stands for
 * a text field having the focus and switches the commands off. The tests move the fixture's clock
 * by hand, because nudges close together in time count as one use.
 */
#include "EditorScreenSupport.h"

#include "show/SelectedClipNotifier.h"
#include "show/CanvasToolProviders.h"
#include "editor/screen/KeyboardEditing.h"
#include "show/TimelineEditor.h"

namespace brivon::testing {
namespace {

class KeyboardEditingTest : public EditorScreenFixture {
protected:
    // The first layer keeps its default shape of four corners and the second has five points. That
    // difference decides whether a delete takes a vertex or the layer.
    KeyboardEditingTest() { loadLayers({colourLayer("a"), colourLayer("poly", "out-1", pentagon())}); }

    static ShapePtr pentagon() {
        return Shape::ofKind(ShapeKind::polygon, {{0.1, 0.1}, {0.5, 0.05}, {0.9, 0.1}, {0.8, 0.9}, {0.2, 0.9}});
    }
    void select(const QString& id) { container.notifier(selectionProvider).select(id); }
    std::optional<int> focused() { return container.read(focusedVertexProvider); }
    void focus(std::optional<int> vertex) { container.notifier(focusedVertexProvider).set(vertex); }
    std::size_t nudgeEvents() {
        return std::count_if(analytics->events.begin(), analytics->events.end(),
                             [](const auto& e) { return e.name == "use.nudge"; });
    }

    bool typing = false;
    // The predicate is asked again during later calls, so a test can switch typing in the middle
    // of its run.
    KeyboardEditing editing{container, [this] { return typing; }};
};

TEST_F(KeyboardEditingTest, TabWalksTheVerticesWithoutWrappingInOneStep) {
    select("a");
    std::vector<std::optional<int>> walk;
    // Six steps cover the four corners, then the state with no vertex focused, then corner 0
    // again. The stop at no vertex is what keeps the walk from wrapping in one step.
    for (int i = 0; i < 6; ++i) {
        editing.cycleVertex(1);
        walk.push_back(focused());
    }
    EXPECT_EQ(walk, (std::vector<std::optional<int>>{0, 1, 2, 3, std::nullopt, 0}));
    focus(std::nullopt);
    // Going backwards from no vertex lands on the last corner, index 3.
    editing.cycleVertex(-1);
    EXPECT_EQ(focused(), 3);
    typing = true;
    editing.cycleVertex(-1);
    EXPECT_EQ(focused(), 3) << "nothing while a text field has focus";
}

TEST_F(KeyboardEditingTest, DeleteRemovesAVertexOfALargePolygonElseTheLayer) {
    select("poly");
    // One of five points goes and four remain. The focus has to be cleared, since its index
    // belonged to the removed point.
    focus(2);
    editing.deleteSelected();
    EXPECT_EQ(layer("poly")->shape->points().size(), 4u);
    EXPECT_EQ(focused(), std::nullopt);

    select("a");
    focus(1);
    editing.deleteSelected();
    EXPECT_EQ(layer("a"), nullptr) << "a quad loses the whole layer";

    select("poly");
    // The polygon is down to four points by now, so without the lock this delete would take the
    // whole layer, as it did with the quad.
    controller().setLocked("poly", true);
    const Snapshot before = snapshot();
    editing.deleteSelected();
    expectUntouched(before, "a locked layer stays");
}

TEST_F(KeyboardEditingTest, DeleteTakesTheSelectedClipFirst) {
    select("a");
    const auto timeline = container.read(timelineEditorProvider);
    const std::optional<QString> clip = timeline->addClip("a", Duration(0));
    ASSERT_TRUE(clip);
    // Layer and clip are both selected here. The clip goes first and its layer stays.
    container.notifier(selectedClipProvider).set(*clip);
    editing.deleteSelected();
    EXPECT_TRUE(layer("a")->clips.empty());
    EXPECT_NE(layer("a"), nullptr);
}

TEST_F(KeyboardEditingTest, NudgesMoveByOutputPixelsAndARunCountsOnce) {
    select("a");
    const QPointF before = layer("a")->shape->points()[0];
    editing.nudge({10, 0});
    // Points are stored as fractions of the output, so 10 pixels on a width of 1920 move x by 10 /
    // 1920, about 0.0052.
    EXPECT_NEAR(layer("a")->shape->points()[0].x() - before.x(), 10.0 / 1920, 1e-9);
    // Each nudge comes one second after the one before, which still belongs to the same run. The
    // pause of four seconds further down starts a new one, so the count goes from 1 to 2.
    for (int seconds : {1, 1}) {
        now = now.addSecs(seconds);
        editing.nudge({1, 0});
    }
    EXPECT_EQ(nudgeEvents(), 1u);
    now = now.addSecs(4);
    // With a vertex focused the nudge is reported as a vertex move, which the property checked
    // below tells apart.
    focus(0);
    editing.nudge({0, 1});
    ASSERT_EQ(nudgeEvents(), 2u);
    EXPECT_EQ(analytics->events.back().properties.value("vertex"), true);
    typing = true;
    const Snapshot untouched = snapshot();
    editing.nudge({1, 0});
    expectUntouched(untouched, "arrows while typing");
}

}  // namespace
}  // namespace brivon::testing
