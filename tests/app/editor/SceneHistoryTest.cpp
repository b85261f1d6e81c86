/*
 * Exercises the undo history of the scene through its controller: which edits merge into one step,
 * how many steps are kept, and what loading or a remote scene does to history, selection and the
 * layer counter. The fixture loads one colour layer, the tests edit it while moving a fake clock
 * by hand, and the scenes reachable by undo and redo are compared with the expected ones, oldest
 * first. Time passes only through that clock, so edits without an advance between them share one
 * instant.
 */
#include "EditorTestSupport.h"

#include "model/ModulationEnvelopes.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

class SceneHistory : public EditorFixture {
protected:
    void SetUp() override { loadLayers({colourLayer("cor-1")}); }

    // A keyed edit of the layer's paint, each one a new colour.
    void paintEdit(const std::optional<QString>& key) {
        controller().setPaint("cor-1", ColorPaint::make(0xFF000000u + ++colour_), key);
    }

private:
    // Runs on across the cases of a test, so no two paint edits in it give the same colour.
    quint32 colour_ = 0;
};

}  // namespace

TEST_F(SceneHistory, StartsWithTheInitialScene) {
    // A fresh container is needed because the fixture's own already holds the layer loaded in
    // SetUp.
    state::Container fresh;
    const ScenePtr initial = fresh.read(sceneProvider);
    ASSERT_EQ(initial->outputs.size(), 1u);
    EXPECT_EQ(initial->outputs[0]->id, "out-1");
    EXPECT_EQ(initial->outputs[0]->name, QStringLiteral("Saída 1"));
    EXPECT_EQ(initial->outputs[0]->resolution, QSizeF(1920, 1080));
    EXPECT_TRUE(initial->mappings.empty());
    EXPECT_EQ(initial->transition, 300ms);
    EXPECT_EQ(initial->autoGoBeats, 0);
    EXPECT_EQ(fresh.read(historyProvider), History{});
}

TEST_F(SceneHistory, EditsWithTheSameKeyMergeWithinThreeHundredMilliseconds) {
    struct Case {
        const char* what;
        std::optional<QString> first, second;
        Duration gap;
        bool merged;
    };
    // The window is open at its end: 299 ms merges, 300 ms does not. Two missing keys do not count
    // as equal, so unkeyed edits stay separate steps however close they are.
    const Case cases[] = {
        {"same key 299 ms apart", "fx:cor-1", "fx:cor-1", 299ms, true},
        {"same key exactly 300 ms apart", "fx:cor-1", "fx:cor-1", 300ms, false},
        {"no key 1 ms apart", std::nullopt, std::nullopt, 1ms, false},
        {"different keys", "fx:cor-1", "text:cor-1", 1ms, false},
        {"a key after an unkeyed edit", std::nullopt, "fx:cor-1", 1ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading again gives each case a starting scene with no earlier steps, which the expected
        // lists below rely on.
        loadLayers({colourLayer("cor-1")});
        const ScenePtr start = scene();
        paintEdit(c.first);
        // Taken before the second edit, because this scene stays reachable only when the two do
        // not merge.
        const ScenePtr afterFirst = scene();
        clock->advance(c.gap);
        paintEdit(c.second);
        if (c.merged)
            expectHistory({start, scene()});
        else
            expectHistory({start, afterFirst, scene()});
    }
}

TEST_F(SceneHistory, AGestureWithEditsEveryHundredMillisecondsIsOneStep) {
    const ScenePtr start = scene();
    // The edits span 10 s, far more than 300 ms, yet make one step: the window is measured from
    // the latest edit, not from the first of the gesture.
    for (int i = 0; i < 100; ++i) {
        paintEdit("fx:cor-1");
        clock->advance(100ms);
    }
    expectHistory({start, scene()});
}

TEST_F(SceneHistory, UndoEndsAGestureAndANewEditClearsRedo) {
    const ScenePtr start = scene();
    controller().setOpacity("cor-1", 0.5);
    controller().undo();
    EXPECT_TRUE(history().canRedo);
    clock->advance(10ms);
    // Without the undo this would merge into the 0.5 edit. Since undo closed that gesture, it
    // makes a new step on top of the start scene.
    controller().setOpacity("cor-1", 0.25);  // same "values:" key, within the window
    EXPECT_FALSE(history().canRedo);
    EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, 0.25);
    expectHistory({start, scene()});
}

TEST_F(SceneHistory, KeepsTwoHundredStepsAndDropsTheOldest) {
    std::vector<ScenePtr> steps{scene()};
    for (int i = 0; i < 201; ++i) {
        // No key is given, since keyed edits at one instant would merge and the limit would never
        // be reached.
        paintEdit(std::nullopt);
        steps.push_back(scene());
    }
    // The scene before the first edit is gone; the one after it is the oldest reachable.
    steps.erase(steps.begin());
    // 201 edits give 202 scenes, while 200 steps connect 201 of them, so exactly one scene has to
    // drop out.
    expectHistory(steps);
}

TEST_F(SceneHistory, UndoAndRedoWithoutStepsPublishNothing) {
    int scenes = 0, histories = 0;
    // Both subscriptions are held in variables so that they last through the calls below; a
    // listener already gone would leave the counts at 0 whatever happened.
    auto sceneListener = container.listen(sceneProvider, [&](const ScenePtr&) { ++scenes; });
    auto historyListener = container.listen(historyProvider, [&](const History&) { ++histories; });
    controller().undo();
    controller().redo();
    EXPECT_EQ(scenes, 0);
    EXPECT_EQ(histories, 0);
}

TEST_F(SceneHistory, UndoAndRedoLeaveSelectionAndEditedOutputAlone) {
    controller().add(ColorPaint::make(0xFFFFFFFF));
    const std::optional<QString> selected = selection();
    container.notifier(selectionProvider).select(QStringLiteral("cor-1"));
    controller().undo();
    EXPECT_EQ(selection(), QStringLiteral("cor-1"));
    controller().redo();
    EXPECT_EQ(selection(), QStringLiteral("cor-1"));
    // Shows that the explicit select changed something: after the add another layer was selected,
    // so neither undo nor redo went back to that choice.
    EXPECT_NE(selected, selection());
}

TEST_F(SceneHistory, LoadRestartsTheLayerCounterAndSelectsTheFirstOutputAndLayer) {
    const ScenePtr loaded = Scene::defaultScene()->copyWith(
        {.outputs = std::vector<OutputDefPtr>{OutputDef::make({.id = "out-4", .name = "Fundo", .resolution = QSizeF(1280, 720)}),
                     OutputDef::make({.id = "out-1", .name = "Saída 1", .resolution = QSizeF(1920, 1080)})},
         .mappings = std::vector<QuadMappingPtr>{colourLayer("cor-2", "out-1"), colourLayer("imagem-7", "out-4"), colourLayer("capa", "out-4")}});
    // An edit and its undo leave a redo step behind, so the empty history expected after the load
    // proves that redo is dropped as well.
    paintEdit(std::nullopt);
    controller().undo();

    ScenePtr heard;
    auto listener = container.listen(sceneProvider, [&](const ScenePtr& next) { heard = next; });
    controller().load(loaded);
    EXPECT_EQ(heard, loaded) << "listeners hear the scene before load returns";
    EXPECT_EQ(history(), History{});
    EXPECT_EQ(container.read(selectedOutputProvider), "out-4");
    EXPECT_EQ(selection(), QStringLiteral("cor-2")) << "the bottom layer, even on another output";
    // The counter is shared by all id prefixes: the largest number is the 7 of "imagem-7", and
    // "capa" has none, so the next layer is 8.
    EXPECT_EQ(controller().addBlank(), "camada-8");

    controller().load(Scene::defaultScene());
    EXPECT_EQ(selection(), std::nullopt);
    // A load can also lower the counter, here from 8 back to 1, because the default scene holds no
    // layers.
    EXPECT_EQ(controller().addBlank(), "camada-1");
}

// Every scene that replaces the current one moves the layer counter past its ids, so a new
// layer never shares an id with one the scene holds.
TEST_F(SceneHistory, ReplacedScenesMoveTheLayerCounterPastTheirIds) {
    const ScenePtr start = scene();
    controller().applyRemote(start->addMapping(colourLayer("cor-2")));
    EXPECT_EQ(controller().add(ColorPaint::make(0xFFFFFFFF)), "cor-3");

    // A merged remote step that brings a larger number, then undo past it: the counter never
    // goes back, so the undone ids stay unused too.
    clock->advance(1s);
    controller().applyRemote(scene()->addMapping(blankLayer("camada-7")));
    clock->advance(100ms);
    // Only 100 ms after the previous remote scene, so both form one step. The first undo takes
    // back camada-9 along with camada-7, the second takes back cor-3.
    controller().applyRemote(scene()->removeMapping("camada-7")->addMapping(blankLayer("camada-9")));
    controller().undo();
    controller().undo();
    EXPECT_EQ(scene()->mappings.size(), 2u);
    EXPECT_EQ(controller().addBlank(), "camada-10");
    std::vector<QString> ids;
    for (const QuadMappingPtr& l : scene()->mappings) ids.push_back(l->id);
    EXPECT_EQ(ids, (std::vector<QString>{"cor-1", "cor-2", "camada-10"}));
}

TEST_F(SceneHistory, RemoteScenesMergeLikeOneGesture) {
    const ScenePtr start = scene();
    controller().applyRemote(start->copyWith({.autoGoBeats = 4}));
    clock->advance(120ms);
    // Built from the start scene, not from the first remote one: a remote scene replaces the
    // current one whole.
    controller().applyRemote(start->copyWith({.autoGoBeats = 8}));
    EXPECT_EQ(scene()->autoGoBeats, 8);
    expectHistory({start, scene()});
}

TEST_F(SceneHistory, NewLayersGoToTheFirstOutputWhenTheEditedOneIsGone) {
    // No output has this id, so the new layer cannot follow the selection.
    container.notifier(selectedOutputProvider).select(QStringLiteral("out-9"));
    const QString id = controller().add(ColorPaint::make(0xFFFFFFFF));
    EXPECT_EQ(layer(id)->outputId, "out-1");
}

TEST_F(SceneHistory, BlankMeansNoPaintAndNoClips) {
    // A clip alone makes a layer count as filled, even when the layer has no paint of its own.
    const QuadMappingPtr withClip = blankLayer("camada-2")->copyWith(
        {.clips = std::vector<ClipPtr>{Clip::make({.id = "c", .length = 1s, .paint = ColorPaint::make(0xFFFF0000)})}});
    loadLayers({blankLayer("camada-1"), withClip, colourLayer("cor-3"),
                blankLayer("camada-4")->copyWith({.locked = true})});
    EXPECT_TRUE(controller().isBlank("camada-1"));
    EXPECT_FALSE(controller().isBlank("camada-2"));
    EXPECT_FALSE(controller().isBlank("cor-3"));
    EXPECT_TRUE(controller().isBlank("camada-4"));
    // An unknown id answers false and raises no error, so false does not prove that the layer
    // exists.
    EXPECT_FALSE(controller().isBlank("nenhuma"));
}
