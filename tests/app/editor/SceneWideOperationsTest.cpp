/*
 * Runs a table of scene edits through SceneNotifier and checks what each does to layers, folders,
 * outputs and modulations. For each row the test loads one fixture scene, sets the edited output
 * and the selection, runs the edit, and hands an Outcome to the row's expectations. It then undoes
 * the row's number of steps back to the loaded scene, redoes them, and checks the same
 * expectations again, so these must hold both right after the edit and after the round trip. A
 * separate test follows the numbering of folder ids across undo and load.
 */
#include "EditorTestSupport.h"

#include "model/Modulation.h"

#include <functional>
#include <string>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// What a case looks at once its edit is done, and again after undoing and redoing it.
struct Outcome {
    ScenePtr before;
    ScenePtr scene;
    QString returned;
    std::optional<QString> selection;
    QString editedOutput;
    // Refers to the recorder's own list instead of copying it, so the second check would also see
    // an event sent by undo or redo.
    const std::vector<RecordingAnalytics::Event>& events;

    std::vector<QString> ids() const {
        std::vector<QString> result;
        for (const QuadMappingPtr& layer : scene->mappings) result.push_back(layer->id);
        return result;
    }
    std::optional<QString> groupOf(const QString& id) const { return scene->mappingById(id)->groupId; }
    std::vector<QString> groupIds() const {
        std::vector<QString> result;
        for (const LayerGroupPtr& group : scene->groups) result.push_back(group->id);
        return result;
    }
};

struct Case {
    std::string name;
    std::function<QString(SceneNotifier&)> edit;
    // The exact number of undo steps the edit makes; 0 means that it records nothing.
    std::size_t steps;
    std::function<void(const Outcome&)> expect;
    std::optional<QString> selected = std::nullopt;
    QString edited = QStringLiteral("out-1");
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name rather
// than the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// Means no folder in a stack order entry and no selection in a row. The table copies it while
// being built, so it stays above the table.
const std::optional<QString> none = std::nullopt;

QString nothing() {
    return {};
}

Modulation modulation(const QString& id, double max = 1, AudioSource source = AudioSource::level) {
    return Modulation{.id = id, .source = source, .prop = AnimProp::opacity(), .max = max};
}

// Outputs out-1 and out-3 (1280 × 800); folders pasta-1 (cor-1, cor-4) and pasta-2 (empty); cor-2
// on out-3; cor-5 locked; cor-1 modulated by cor-1.mod1 and cor-1.mod3.
ScenePtr fixtureScene() {
    const QString g1 = QStringLiteral("pasta-1");
    // Layers are listed bottom first. cor-1 and cor-4 share a folder with cor-2 and cor-3 between
    // them, so gathering the folder shows in the order. out-2 and cor-1.mod2 are left free to show
    // how new ids are picked.
    return Scene::make(
        {.outputs = {Scene::defaultScene()->outputs.front(),
                     OutputDef::make({.id = "out-3", .name = "Side", .resolution = QSizeF(1280, 800)})},
         .mappings = {colourLayer("cor-1")->copyWith({.groupId = g1, .modulations = std::vector{modulation("cor-1.mod1"), modulation("cor-1.mod3")}}),
                      colourLayer("cor-2", "out-3"), colourLayer("cor-3"), colourLayer("cor-4")->copyWith({.groupId = g1}),
                      colourLayer("cor-5")->copyWith({.locked = true})},
         .groups = {LayerGroup::make({.id = g1, .name = "A"}), LayerGroup::make({.id = "pasta-2", .name = "B"})}});
}

using Ids = std::vector<QString>;

const Case cases[] = {
    {"StackOrderGathersAGroupAtItsFirstMemberAndKeepsOtherOutputsBelow",
     [](SceneNotifier& c) {
         // cor-3 stands between the two members of pasta-1. cor-4 moves down to cor-1, which gives
         // cor-1, cor-4, cor-3, cor-5, and cor-2, on out-3 and not listed, goes underneath.
         c.applyStackOrder({{"cor-1", "pasta-1"}, {"cor-3", none}, {"cor-4", "pasta-1"}, {"cor-5", none}});
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.ids(), (Ids{"cor-2", "cor-1", "cor-4", "cor-3", "cor-5"}));
         // No layer changes folder here, so reordering must hand on the same layer records.
         for (const QString id : {"cor-1", "cor-2", "cor-3", "cor-4", "cor-5"})
             EXPECT_EQ(o.scene->mappingById(id), o.before->mappingById(id)) << id.toStdString();
     }},
    {"StackOrderTakesIdsAndMembershipOnly",
     [](SceneNotifier& c) {
         // cor-99 is not in the scene and is passed over. cor-3 is named twice and its first entry
         // wins, so it joins pasta-2. cor-2 and cor-5 are not named and go below the rest in their
         // old order. cor-4 leaves its folder because its entry names none.
         c.applyStackOrder({{"cor-99", none}, {"cor-3", "pasta-2"}, {"cor-1", "pasta-1"}, {"cor-3", none}, {"cor-4", none}});
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.ids(), (Ids{"cor-2", "cor-5", "cor-3", "cor-1", "cor-4"}));
         EXPECT_EQ(o.groupOf("cor-3"), "pasta-2");
         EXPECT_EQ(o.groupOf("cor-4"), none);
         // The scene's own record, only its group changed.
         EXPECT_EQ(o.scene->mappingById("cor-3")->shape, o.before->mappingById("cor-3")->shape);
     }},
    {"MoveToGroupGoesRightAboveTheTopmostMember",
     [](SceneNotifier& c) {
         c.moveToGroup("cor-3", "pasta-1");
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.ids(), (Ids{"cor-1", "cor-2", "cor-4", "cor-3", "cor-5"}));
         EXPECT_EQ(o.groupOf("cor-3"), "pasta-1");
     }},
    {"MoveToAnEmptyGroupGoesOnTop",
     [](SceneNotifier& c) {
         c.moveToGroup("cor-1", "pasta-2");
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.ids(), (Ids{"cor-2", "cor-3", "cor-4", "cor-5", "cor-1"}));
         EXPECT_EQ(o.groupOf("cor-1"), "pasta-2");
     }},
    {"CreateGroupIsAFolderThenOneStepPerLayer",
     [](SceneNotifier& c) { return c.createGroup({"cor-3", "cor-2"}); },
     3,
     [](const Outcome& o) {
         EXPECT_EQ(o.returned, "pasta-3");
         EXPECT_EQ(o.groupIds(), (Ids{"pasta-1", "pasta-2", "pasta-3"}));
         const LayerGroup& group = *o.scene->groups.back();
         EXPECT_EQ(group.name, "Folder 3");
         EXPECT_TRUE(group.visible);
         EXPECT_EQ(group.opacity, 1.0);
         EXPECT_FALSE(group.collapsed);
         // cor-3 moves first and, the folder being empty, goes on top: cor-1, cor-2, cor-4, cor-5,
         // cor-3. cor-2 then goes right above it, so the folder keeps the order of the given ids.
         EXPECT_EQ(o.ids(), (Ids{"cor-1", "cor-4", "cor-5", "cor-3", "cor-2"}));
         EXPECT_EQ(o.groupOf("cor-3"), "pasta-3");
         EXPECT_EQ(o.groupOf("cor-2"), "pasta-3");
     }},
    {"UngroupLeavesEveryLayerInPlace",
     [](SceneNotifier& c) {
         c.ungroup("pasta-1");
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.ids(), (Ids{"cor-1", "cor-2", "cor-3", "cor-4", "cor-5"}));
         EXPECT_EQ(o.groupOf("cor-1"), none);
         EXPECT_EQ(o.groupOf("cor-4"), none);
         EXPECT_EQ(o.groupIds(), (Ids{"pasta-2"}));
         EXPECT_EQ(o.selection, "cor-4");
     },
     "cor-4"},
    {"DeleteGroupTakesItsLayersAndTheSelection",
     [](SceneNotifier& c) {
         c.deleteGroup("pasta-1");
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.ids(), (Ids{"cor-2", "cor-3", "cor-5"}));
         EXPECT_EQ(o.groupIds(), (Ids{"pasta-2"}));
         EXPECT_EQ(o.selection, none);
     },
     "cor-4"},
    {"GroupOpacityIsClampedAndOneStepPerDrag",
     [](SceneNotifier& c) {
         c.setGroupOpacity("pasta-2", 0.4);
         // Merges with the call before it into one step, and -0.2 is raised to 0.
         c.setGroupOpacity("pasta-2", -0.2);
         return nothing();
     },
     1, [](const Outcome& o) { EXPECT_EQ(o.scene->groupById("pasta-2")->opacity, 0.0); }},
    {"CollapsingTwiceIsTwoStepsBackToTheStart",
     [](SceneNotifier& c) {
         c.toggleGroupCollapsed("pasta-1");
         // Toggles do not merge, even when the second cancels the first.
         c.toggleGroupCollapsed("pasta-1");
         return nothing();
     },
     2, [](const Outcome& o) { EXPECT_FALSE(o.scene->groupById("pasta-1")->collapsed); }},
    {"AddOutputSkipsTakenIdsAndIsEditedNext",
     [](SceneNotifier& c) { return c.addOutput(); },
     1,
     [](const Outcome& o) {
         // The new output is the third by count and by name, but its id is out-4: out-3 is taken,
         // and the free out-2 is not filled.
         EXPECT_EQ(o.returned, "out-4");
         ASSERT_EQ(o.scene->outputs.size(), 3u);
         const OutputDef& added = *o.scene->outputs.back();
         EXPECT_EQ(added.id, "out-4");
         EXPECT_EQ(added.name, "Output 3");
         // The size of out-3, the output being edited, not the 1920 × 1080 of out-1.
         EXPECT_EQ(added.resolution, QSizeF(1280, 800));
         EXPECT_FALSE(added.reference);
         EXPECT_EQ(o.editedOutput, "out-4");
         EXPECT_EQ(o.selection, none);
         ASSERT_EQ(o.events.size(), 1u);
         EXPECT_EQ(o.events[0].name, "output.add");
         EXPECT_EQ(o.events[0].properties.value("count"), 3);
     },
     "cor-2", "out-3"},
    {"RemovingTheEditedOutputEditsTheFirstAndDropsItsLayers",
     [](SceneNotifier& c) {
         c.removeOutput("out-3");
         return nothing();
     },
     1,
     [](const Outcome& o) {
         ASSERT_EQ(o.scene->outputs.size(), 1u);
         EXPECT_EQ(o.scene->outputs.front()->id, "out-1");
         EXPECT_EQ(o.ids(), (Ids{"cor-1", "cor-3", "cor-4", "cor-5"}));
         EXPECT_EQ(o.groupIds(), (Ids{"pasta-1", "pasta-2"}));
         EXPECT_EQ(o.editedOutput, "out-1");
         EXPECT_EQ(o.selection, none);
     },
     "cor-2", "out-3"},
    {"TheLastOutputStays",
     [](SceneNotifier& c) {
         c.removeOutput("out-1");
         // out-3 is the last output by now, so this call is refused and adds no step.
         c.removeOutput("out-3");
         return nothing();
     },
     1,
     [](const Outcome& o) {
         ASSERT_EQ(o.scene->outputs.size(), 1u);
         EXPECT_EQ(o.scene->outputs.front()->id, "out-3");
         EXPECT_EQ(o.ids(), (Ids{"cor-2"}));
     }},
    {"MoveToOutputPutsTheLayerOnTopWithoutItsGroup",
     [](SceneNotifier& c) {
         c.moveToOutput("cor-4", "out-3");
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.ids(), (Ids{"cor-1", "cor-2", "cor-3", "cor-5", "cor-4"}));
         EXPECT_EQ(o.scene->mappingById("cor-4")->outputId, "out-3");
         EXPECT_EQ(o.groupOf("cor-4"), none);
         EXPECT_EQ(o.selection, "cor-4");
     },
     "cor-4"},
    {"MoveToItsOwnOrAMissingOutputRecordsNothing",
     [](SceneNotifier& c) {
         // cor-4 is on out-1 already, out-9 is no output and cor-9 is no layer, so none of the
         // three calls has anything to record.
         c.moveToOutput("cor-4", "out-1");
         c.moveToOutput("cor-4", "out-9");
         c.moveToOutput("cor-9", "out-3");
         return nothing();
     },
     0, [](const Outcome&) {}},
    {"UnchangedAutoGoBeatsRecordsNothingUnchangedTransitionAStep",
     [](SceneNotifier& c) {
         c.setAutoGoBeats(0);
         c.setTransition(300ms);
         return nothing();
     },
     1, [](const Outcome& o) { EXPECT_EQ(o.scene->transition, Duration(300ms)); }},
    {"ResolutionAndReferenceAreTheEditedOutputs",
     [](SceneNotifier& c) {
         c.setResolution(QSizeF(1024, 768));
         c.setReference(ReferencePhoto{.path = "ref.jpg", .opacity = 0.2}, QStringLiteral("ref-op"));
         // Both calls carry the key ref-op and merge into one step; the resolution makes the
         // other.
         c.setReference(ReferencePhoto{.path = "ref.jpg", .opacity = 0.7}, QStringLiteral("ref-op"));
         return nothing();
     },
     2,
     [](const Outcome& o) {
         const OutputDef& edited = *o.scene->outputById("out-3");
         EXPECT_EQ(edited.resolution, QSizeF(1024, 768));
         ASSERT_TRUE(edited.reference);
         EXPECT_EQ(edited.reference->opacity, 0.7);
         EXPECT_EQ(o.scene->outputById("out-1")->resolution, QSizeF(1920, 1080));
     },
     none, "out-3"},
    {"NewModulationIdTakesTheSmallestFreeNumber", [](SceneNotifier& c) { return c.newModulationId("cor-1"); }, 0,
     [](const Outcome& o) { EXPECT_EQ(o.returned, "cor-1.mod2"); }},
    {"ModulationsOfALockedLayerStay",
     [](SceneNotifier& c) {
         c.addModulation("cor-5", modulation("cor-5.mod1"));
         c.updateModulation("cor-5", modulation("cor-5.mod1"));
         c.removeModulation("cor-5", "cor-5.mod1");
         return nothing();
     },
     0, [](const Outcome& o) { EXPECT_TRUE(o.events.empty()); }},
    {"AddModulationAppendsAndReportsItsPropertyAndSource",
     [](SceneNotifier& c) {
         c.addModulation("cor-3", modulation("cor-3.mod1", 1, AudioSource::bass));
         return nothing();
     },
     1,
     [](const Outcome& o) {
         EXPECT_EQ(o.scene->mappingById("cor-3")->modulations, std::vector{modulation("cor-3.mod1", 1, AudioSource::bass)});
         ASSERT_EQ(o.events.size(), 1u);
         EXPECT_EQ(o.events[0].name, "layer.modulation");
         EXPECT_EQ(o.events[0].properties, (QVariantMap{{"prop", "opacity"}, {"source", "bass"}}));
     }},
    {"UpdateModulationUnderItsKeyIsOneStepThenRemoveAnother",
     [](SceneNotifier& c) {
         c.updateModulation("cor-1", modulation("cor-1.mod3", 0.8), QStringLiteral("mod:cor-1.mod3"));
         // The shared key merges the two updates into one step, and the modulation with the same
         // id is replaced. Removing cor-1.mod1 is the second step and leaves cor-1.mod3 at the
         // last max, 0.5.
         c.updateModulation("cor-1", modulation("cor-1.mod3", 0.5), QStringLiteral("mod:cor-1.mod3"));
         c.removeModulation("cor-1", "cor-1.mod1");
         return nothing();
     },
     2, [](const Outcome& o) { EXPECT_EQ(o.scene->mappingById("cor-1")->modulations, std::vector{modulation("cor-1.mod3", 0.5)}); }},
};

class SceneWideOperation : public EditorFixture, public ::testing::WithParamInterface<Case> {
protected:
    Outcome outcome(const ScenePtr& before, const QString& returned) {
        return {before, scene(), returned, selection(), container.read(selectedOutputProvider), analytics->events};
    }
};

}  // namespace

// Each operation's result, then the same scene record after undoing every step and redoing them.
TEST_P(SceneWideOperation, ChangesTheSceneInItsStepsAndUndoesThem) {
    const Case& c = GetParam();
    useLanguage("en");
    controller().load(fixtureScene());
    container.notifier(selectedOutputProvider).select(c.edited);
    container.notifier(selectionProvider).select(c.selected);
    analytics->events.clear();
    const ScenePtr before = scene();

    const QString returned = c.edit(controller());
    const ScenePtr after = scene();
    c.expect(outcome(before, returned));

    // Filled from the newest scene back: with 3 steps, undone[0] is the scene after step 3 and
    // undone[2] the one after step 1. Redo therefore reads it from the end.
    std::vector<ScenePtr> undone;
    for (std::size_t i = 0; i < c.steps; ++i) {
        ASSERT_TRUE(history().canUndo) << "only " << i << " steps";
        undone.push_back(scene());
        controller().undo();
    }
    // Undo has to bring back the loaded scene itself. With 0 steps nothing was undone, and this
    // says that the edit left the scene alone.
    EXPECT_EQ(scene(), before);
    // Loading must leave no step of its own either, or it would be counted here.
    EXPECT_FALSE(history().canUndo) << "more steps than " << c.steps;
    for (std::size_t i = c.steps; i > 0; --i) {
        controller().redo();
        EXPECT_EQ(scene(), undone[i - 1]);
    }
    EXPECT_EQ(scene(), after);
    c.expect(outcome(before, returned));
}

// GoogleTest allows letters, digits and underscores in these names and wants each to be unique,
// which binds Case::name.
INSTANTIATE_TEST_SUITE_P(Table, SceneWideOperation, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST_F(EditorFixture, GroupNumbersAreNeverTakenAgain) {
    // cor-9 still names a folder pasta-7 that the scene lacks: a new folder must not take it in.
    controller().load(fixtureScene()->addMapping(colourLayer("cor-9")->copyWith({.groupId = QStringLiteral("pasta-7")})));
    // The number goes past the highest one named by a folder or by a layer, so 7 gives 8.
    EXPECT_EQ(controller().createGroup({}), "pasta-8");
    controller().undo();
    // Undo takes the folder away but does not free its number.
    EXPECT_EQ(controller().createGroup({}), "pasta-9");
    controller().load(Scene::defaultScene());
    // The count also outlives a load, whatever ids the new scene holds.
    EXPECT_EQ(controller().createGroup({}), "pasta-10");
}
