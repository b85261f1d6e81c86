// Scenes with repeated ids, as a hand-edited project, a received archive or a station peer may
// hold them, are made unique on the way in; new layers and groups never take an id in use.
#include "EditorTestSupport.h"
#include "LogCapture.h"

#include "model/SceneIds.h"
#include "model/SceneJsonWriter.h"

#include <set>

namespace brivon::testing {
namespace {

// With the default start two clips would cover the same second; callers pass startMs to place them
// apart.
ClipPtr clip(const QString& id, qint64 startMs = 0) {
    return Clip::make({.id = id,
                       .start = std::chrono::milliseconds(startMs),
                       .length = std::chrono::seconds(1),
                       .paint = ColorPaint::make(0xFFFF0000)});
}

// The modulation ids are given by the caller and not derived from the layer id, so two layers can
// be made to hold the same one.
QuadMappingPtr layerWith(const QString& id, std::vector<ClipPtr> clips, std::vector<QString> modulations = {},
                         const QString& output = QStringLiteral("out-1"), std::optional<QString> group = std::nullopt) {
    std::vector<Modulation> list;
    for (const QString& m : modulations) list.push_back(Modulation{.id = m, .prop = AnimProp::opacity()});
    return QuadMapping::make({.id = id,
                              .shape = Shape::quad(QuadMapping::defaultCorners()),
                              .paint = ColorPaint::make(0xFF00FF00),
                              .groupId = std::move(group),
                              .clips = std::move(clips),
                              .outputId = output,
                              .modulations = std::move(list)});
}

AudioTrackPtr track(const QString& id, std::vector<QString> clipIds = {}) {
    std::vector<AudioClipPtr> clips;
    for (const QString& c : clipIds)
        clips.push_back(AudioClip::make({.id = c, .length = std::chrono::seconds(1), .path = QStringLiteral("a.wav")}));
    return AudioTrack::make({.id = id, .name = id, .clips = std::move(clips)});
}

OutputDefPtr output(const QString& id) {
    return OutputDef::make({.id = id, .name = id, .resolution = QSizeF(1920, 1080)});
}

// Every kind of id repeated at least once.
ScenePtr sceneWithRepeats() {
    // Some repeats cross lists on purpose: "cor-2" and "a" name both a layer and a track,
    // "clip-a-2" both a layer clip and an audio clip. "a" has no number to count up from.
    return Scene::make({
        .outputs = {output("out-1"), output("out-1"), output("out-2")},
        .mappings = {layerWith("cor-1", {clip("clip-a-1"), clip("clip-a-1", 2000)}, {"cor-1.mod1"}, "out-1", "pasta-1"),
                     layerWith("cor-1", {clip("clip-a-2")}, {"cor-1.mod1"}, "out-1", "pasta-1"),
                     layerWith("cor-2", {}, {}, "out-2"),
                     layerWith("a", {})},
        .groups = {LayerGroup::make({.id = "pasta-1", .name = "A"}), LayerGroup::make({.id = "pasta-1", .name = "B"})},
        .audioTracks = {track("cor-2", {"clip-a-2"}), track("audio-1", {"ac-1", "ac-1"}), track("a")},
        .markers = {Marker::make({.id = "mk-5", .name = "x"}), Marker::make({.id = "mk-5", .name = "y"})},
    });
}

// Works for lists of pointers. Modulations are held by value, so the tests read their ids
// directly.
std::vector<QString> idsOf(const auto& records) {
    std::vector<QString> ids;
    for (const auto& r : records) ids.push_back(r->id);
    return ids;
}

// Ids already present are reserved before new ones are chosen, including those of later records:
// the second "out-1" skips 2, held by the third output, and becomes "out-3".
TEST(SceneIdsTest, LaterRepeatsTakeTheLowestFreeNumberOfTheirKindWord) {
    const ScenePtr given = sceneWithRepeats();
    const SceneIdRepair repair = withUniqueIds(given);
    const Scene& s = *repair.scene;
    EXPECT_EQ(idsOf(s.outputs), (std::vector<QString>{"out-1", "out-3", "out-2"}));
    EXPECT_EQ(idsOf(s.groups), (std::vector<QString>{"pasta-1", "pasta-2"}));
    // The second "cor-1" takes 3, and the track "cor-2" then finds 1 to 3 taken and gets 4. "a"
    // has no number, so its repeat starts at "a-1".
    EXPECT_EQ(idsOf(s.mappings), (std::vector<QString>{"cor-1", "cor-3", "cor-2", "a"}));
    // Layers and tracks are the timeline's rows: one pool.
    EXPECT_EQ(idsOf(s.audioTracks), (std::vector<QString>{"cor-4", "audio-1", "a-1"}));
    // Layer clips share one pool across layers: "clip-a-2" belongs to the next layer, so the
    // repeat becomes "clip-a-3".
    EXPECT_EQ(idsOf(s.mappings[0]->clips), (std::vector<QString>{"clip-a-1", "clip-a-3"}));
    EXPECT_EQ(idsOf(s.mappings[1]->clips), (std::vector<QString>{"clip-a-2"}));
    // A layer clip and an audio clip may share an id.
    EXPECT_EQ(idsOf(s.audioTracks[0]->clips), (std::vector<QString>{"clip-a-2"}));
    EXPECT_EQ(idsOf(s.audioTracks[1]->clips), (std::vector<QString>{"ac-1", "ac-2"}));
    // The search starts at 1 and not after the repeated number, so the second "mk-5" becomes
    // "mk-1".
    EXPECT_EQ(idsOf(s.markers), (std::vector<QString>{"mk-5", "mk-1"}));
    EXPECT_EQ(s.mappings[0]->modulations[0].id, "cor-1.mod1");
    // Modulation ids are unique across layers too. The part before the number stays "cor-1.mod"
    // although the layer itself is now "cor-3".
    EXPECT_EQ(s.mappings[1]->modulations[0].id, "cor-1.mod2");
    // References stay on the first record of the id.
    EXPECT_EQ(s.mappings[1]->outputId, "out-1");
    EXPECT_EQ(s.mappings[1]->groupId, "pasta-1");
    // One output, one group, one layer, two tracks, one layer clip, one audio clip, one marker and
    // one modulation.
    EXPECT_EQ(repair.renamed.size(), 9);
    EXPECT_EQ(s.mappings[2], given->mappings[2]) << "a record that keeps its id is the very record";

    const SceneIdRepair again = withUniqueIds(given);
    EXPECT_EQ(toJson(*again.scene).dump(), toJson(s).dump()) << "two machines repair alike";
    const SceneIdRepair settled = withUniqueIds(repair.scene);
    // A scene without repeats comes back as the same object, so repairing twice costs no new
    // scene.
    EXPECT_EQ(settled.scene, repair.scene);
    EXPECT_TRUE(settled.renamed.isEmpty());
}

// A separate name is needed because googletest does not let TEST and TEST_F with a fixture share
// one suite.
class SceneIdsEntryTest : public EditorFixture {};

TEST_F(SceneIdsEntryTest, EveryWayInRepairsWithOneLogLineAndEditsWork) {
    // Must exist before the load, whose log line is counted below.
    LogCapture log;
    controller().load(sceneWithRepeats());
    EXPECT_EQ(idsOf(scene()->mappings), (std::vector<QString>{"cor-1", "cor-3", "cor-2", "a"}));
    const auto repairs = [&] { return log.lines().filter(QStringLiteral("[editor] ids repetidos")).size(); };
    EXPECT_EQ(repairs(), 1);
    EXPECT_EQ(selection(), "cor-1");

    controller().setOpacity("cor-3", 0.5);
    EXPECT_EQ(layer("cor-3")->opacity, 0.5);
    // Both layers came in as "cor-1", so an edit by id could not have told them apart before the
    // repair.
    EXPECT_EQ(layer("cor-1")->opacity, 1.0);
    EXPECT_EQ(controller().addShape(triangle()), "cor-5") << "cor-4 is an audio track's";
    // The counter goes on from 5 under another prefix, so numbers are not counted per kind.
    EXPECT_EQ(controller().addBlank(), "camada-6");

    // A peer's scene, as the control repairs it too: the same ids on both sides.
    const ScenePtr remote = sceneWithRepeats();
    controller().applyRemote(remote);
    // Compared as JSON text because the two repairs build separate objects.
    EXPECT_EQ(toJson(*scene()).dump(), toJson(*withUniqueIds(remote).scene).dump());
    EXPECT_EQ(repairs(), 2);
    controller().applyRemote(scene());
    EXPECT_EQ(repairs(), 2) << "a repaired scene sent back stays as it is";
    // History holds scenes that are already repaired, so stepping through it logs nothing more.
    controller().undo();
    controller().redo();
    EXPECT_EQ(repairs(), 2);
    EXPECT_EQ(idsOf(scene()->mappings), (std::vector<QString>{"cor-1", "cor-3", "cor-2", "a"}));
}

TEST_F(SceneIdsEntryTest, TheLayerCounterReadsSuffixesAs64BitsAndSkipsIdsInUse) {
    // One below the largest signed 32-bit number, so the three layers added next cross that limit.
    loadLayers({colourLayer("cor-2147483646")});
    std::vector<QString> added;
    for (int i = 0; i < 3; ++i) added.push_back(controller().addShape(triangle()));
    EXPECT_EQ(added, (std::vector<QString>{"cor-2147483647", "cor-2147483648", "cor-2147483649"}));

    // The largest suffix cannot be passed: the count starts again below it, past the ids in use.
    loadLayers({colourLayer("cor-9223372036854775807"), colourLayer("cor-1"), colourLayer("texto-2")});
    const QString next = controller().addShape(triangle());
    // Number 1 is used by "cor-1" and 2 by "texto-2", so the count stops at 3 even though "cor-2"
    // itself is free.
    EXPECT_EQ(next, "cor-3");
    std::set<QString> ids;
    for (const QuadMappingPtr& l : scene()->mappings) ids.insert(l->id);
    EXPECT_EQ(ids.size(), scene()->mappings.size());

    controller().load(Scene::defaultScene()->copyWith(
        {.mappings = std::vector{colourLayer("a")},
         .groups = std::vector{LayerGroup::make({.id = "pasta-9223372036854775807", .name = "G"})}}));
    // The group counter meets the same 64-bit limit. Which id it picks is left open; it must just
    // be filled and differ from the existing one.
    const QString group = controller().createGroup({"a"});
    EXPECT_FALSE(group.isEmpty());
    EXPECT_NE(group, "pasta-9223372036854775807");
}

}  // namespace
}  // namespace brivon::testing
