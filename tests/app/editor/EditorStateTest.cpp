/*
 * Checks the editor's small state holders: the selected clip and output, the output mode, the
 * master level with its fades, the view settings and the canvas zoom. The usual pattern is to
 * write through a notifier and read back through its provider, which also shows the side effects
 * one holder has on another, such as a new output clearing the selection. Fades run on the
 * fixture's fake clock, so time moves just when a test calls advance or jump. The count of running
 * tickers tells whether a fade is still alive.
 */
#include "EditorTestSupport.h"

#include "show/CanvasTransform.h"
#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "show/SelectedClipNotifier.h"
#include "show/ViewSettingsNotifier.h"

#include <limits>
#include <numbers>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

class EditorState : public EditorFixture {
protected:
    MasterNotifier& master() { return container.notifier(masterProvider); }
    double level() { return container.read(masterProvider); }
    std::optional<QString> selectedClip() { return container.read(selectedClipProvider); }
};

}  // namespace

TEST_F(EditorState, ANewSelectionDropsTheSelectedClip) {
    loadLayers({colourLayer("cor-1"), colourLayer("cor-2")});
    struct Case {
        const char* what;
        std::optional<QString> next;
        bool clipKept;
    };
    const Case cases[] = {
        {"the same layer", "cor-1", true},
        {"another layer", "cor-2", false},
        {"a group", "pasta-1", false},
        {"nothing", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The layer has to be selected before the clip is set, because a change of layer drops the
        // clip. By the third case the selection is cor-2, left by the second, so the other order
        // would lose the clip before the step under test.
        container.notifier(selectionProvider).select(QStringLiteral("cor-1"));
        container.notifier(selectedClipProvider).set(QStringLiteral("clip-1"));
        container.notifier(selectionProvider).select(c.next);
        EXPECT_EQ(selection(), c.next) << c.what;
        EXPECT_EQ(selectedClip().has_value(), c.clipKept) << c.what;
    }
}

TEST_F(EditorState, SwitchingOutputsDropsOnlyALayerOfAnotherOutput) {
    const ScenePtr twoOutputs = Scene::defaultScene()->copyWith(
        {.outputs = std::vector<OutputDefPtr>{Scene::defaultScene()->outputs[0], OutputDef::make({.id = "out-2", .name = "B", .resolution = QSizeF(800, 600)})},
         .mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1", "out-1"), colourLayer("cor-2", "out-2")}});
    struct Case {
        const char* what;
        std::optional<QString> selected;
        QString output;
        bool kept;
    };
    const Case cases[] = {
        {"a layer of the previous output", "cor-1", "out-2", false},
        {"a layer of the new output", "cor-2", "out-2", true},
        {"a group", "pasta-1", "out-2", true},
        {"the current output again", "cor-1", "out-1", true},
    };
    for (const Case& c : cases) {
        controller().load(twoOutputs);
        container.notifier(selectionProvider).select(c.selected);
        container.notifier(selectedClipProvider).set(QStringLiteral("clip-1"));
        container.notifier(selectedOutputProvider).select(c.output);
        EXPECT_EQ(container.read(selectedOutputProvider), c.output) << c.what;
        // A dropped layer leaves nothing selected instead of moving to a layer of the new output.
        // With cor-1 of out-1 selected, choosing out-2 empties the selection and the clip goes
        // with it.
        EXPECT_EQ(selection(), c.kept ? c.selected : std::nullopt) << c.what;
        EXPECT_EQ(selectedClip().has_value(), c.kept) << c.what;
    }
}

TEST_F(EditorState, OutputModeToggles) {
    struct Case {
        OutputMode current, toggled, expected;
    };
    // Toggling the mode that is already on goes back to normal, and toggling a different one
    // replaces it without passing through normal. Normal toggled on itself stays normal.
    const Case cases[] = {
        {OutputMode::blackout, OutputMode::blackout, OutputMode::normal},
        {OutputMode::blackout, OutputMode::testPattern, OutputMode::testPattern},
        {OutputMode::normal, OutputMode::blackout, OutputMode::blackout},
        {OutputMode::testPattern, OutputMode::normal, OutputMode::normal},
        {OutputMode::normal, OutputMode::normal, OutputMode::normal},
    };
    for (const Case& c : cases) {
        container.notifier(outputModeProvider).set(c.current);
        EXPECT_EQ(container.notifier(outputModeProvider).toggle(c.toggled), c.expected);
        EXPECT_EQ(container.read(outputModeProvider), c.expected);
    }
}

TEST_F(EditorState, MasterLevelIsClamped) {
    EXPECT_EQ(level(), 1.0);
    master().set(1.7);
    EXPECT_EQ(level(), 1.0);
    master().set(-0.2);
    EXPECT_EQ(level(), 0.0);
    // A fade of zero length sets the level within the call, so no ticker may be left behind.
    master().fadeTo(0.4, 0ms);
    EXPECT_EQ(level(), 0.4);
    EXPECT_EQ(clock->runningTickers(), 0u);
}

TEST_F(EditorState, MasterLevelIgnoresNumbersThatAreNotFinite) {
    master().set(0.4);
    master().fadeTo(0.0, 1s);
    clock->advance(496ms);
    // Neither call may change the level or stop the fade under way. At 496 ms that fade has gone
    // from 0.4 to 0.4 × 0.504, about 0.2.
    master().set(std::numeric_limits<double>::quiet_NaN());
    master().fadeTo(std::numeric_limits<double>::infinity(), 1s);
    EXPECT_NEAR(level(), 0.2, 0.01);
    clock->advance(1s);
    EXPECT_EQ(level(), 0.0) << "the running fade went on";
}

TEST_F(EditorState, MasterFadesByTheStopwatch) {
    master().fadeTo(0.0, 1s);
    EXPECT_EQ(level(), 1.0) << "the first change comes with the first tick";
    clock->advance(16ms);
    EXPECT_NEAR(level(), 1 - 0.016, 1e-12);
    clock->advance(484ms);
    EXPECT_NEAR(level(), 0.5, 0.02);
    // A stalled loop: the next tick is late but the level follows the time, not the ticks.
    clock->jump(300ms);
    // Advancing by nothing delivers the overdue tick. The fade is then 800 ms old, so the level is
    // 0.2 after a single tick.
    clock->advance(0ms);
    EXPECT_NEAR(level(), 0.2, 0.02);
    clock->advance(1s);
    EXPECT_EQ(level(), 0.0);
    EXPECT_EQ(clock->runningTickers(), 0u) << "the fade ends itself";

    master().fadeTo(1.0, 1s);
    clock->advance(400ms);
    master().set(0.7);
    clock->advance(1s);
    EXPECT_EQ(level(), 0.7) << "set stops the fade";

    master().fadeTo(0.0, 1s);
    // The tolerance of 1e-9 below needs a tick exactly at the end of the advance. 496 ms is 31
    // steps of 16 ms, whereas 500 ms would end between two such steps.
    clock->advance(496ms);
    const double halfway = level();
    master().fadeTo(1.0, 1s);  // restarts from where the first fade was
    clock->advance(496ms);
    // The second fade starts at 0.7 × 0.504 = 0.3528 and covers 0.496 of the way to 1.0, which
    // gives about 0.674. One running ticker shows that it replaced the first fade.
    EXPECT_NEAR(level(), halfway + (1 - halfway) * 0.496, 1e-9);
    EXPECT_EQ(clock->runningTickers(), 1u);
}

TEST_F(EditorState, DisposingTheContainerCancelsAFade) {
    auto fakeClock = std::make_shared<FakeClock>();
    {
        // The container lives in an inner block so that it is destroyed before the clock, whose
        // ticker table can still be counted afterwards.
        state::Container own({editorClockProvider.overrideWithValue(fakeClock)});
        own.notifier(masterProvider).fadeTo(0.0, 1s);
        EXPECT_EQ(fakeClock->runningTickers(), 1u);
    }
    EXPECT_EQ(fakeClock->runningTickers(), 0u);
}

TEST_F(EditorState, ViewSettingsAndSmallHolders) {
    EXPECT_EQ(container.read(viewSettingsProvider), (ViewSettings{.rulers = true, .grid = false, .checker = true}));
    auto& view = container.notifier(viewSettingsProvider);
    // Each toggle returns the complete new settings, and the changes add up from one call to the
    // next.
    EXPECT_EQ(view.toggleGrid(), (ViewSettings{.rulers = true, .grid = true, .checker = true}));
    EXPECT_EQ(view.toggleRulers(), (ViewSettings{.rulers = false, .grid = true, .checker = true}));
    EXPECT_EQ(view.toggleChecker(), (ViewSettings{.rulers = false, .grid = true, .checker = false}));
    EXPECT_TRUE(container.notifier(recordingProvider).toggle());
    EXPECT_FALSE(container.notifier(recordingProvider).toggle());
}

TEST_F(EditorState, CanvasZoomIsTheScaleOfTheViewMatrix) {
    EXPECT_DOUBLE_EQ(canvasZoomOf(container.read(canvasTransformProvider)->matrix()), 1.0);
    QMatrix4x4 view;
    view.translate(120, -40);
    view.rotate(30, 0, 0, 1);
    view.scale(2.5);
    // The rotation makes the diagonal useless as a zoom: its first element is 2.5 × cos 30°, about
    // 2.17. QMatrix4x4 stores floats, hence the wider tolerance.
    EXPECT_NEAR(canvasZoomOf(view), 2.5, 1e-6);
}
