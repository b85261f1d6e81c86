/*
 * Checks saving, applying, renaming and deleting of alignment snapshots through the scene
 * controller, without widgets. A snapshot holds the vertex points of each layer as stored, before
 * animation; applying it writes them back to the layers that still match. The tests edit the scene
 * between save and apply to see what is restored and what is left alone, and step through undo to
 * see that each action is one step. Ids are made from the wall clock, so the tests compute the
 * expected ones from the test clock.
 */
#include "EditorTestSupport.h"

#include <QDateTime>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

const std::vector<QPointF> corners = QuadMapping::defaultCorners();  // (0.2, 0.2) .. (0.8, 0.8)

class Alignments : public EditorFixture {
protected:
    void SetUp() override { useLanguage("en"); }

    std::vector<QPointF> points(const QString& id) { return layer(id)->shape->points(); }
    // Gives the outline with the keyframes evaluated at `t`, whereas points() gives the stored
    // one. The two differ as soon as a vertex is animated.
    std::vector<QPointF> pointsAt(const QString& id, Duration t) { return layer(id)->resolveAt(t)->shape->points(); }
};

}  // namespace

// The base outline is stored, not the one the playhead shows; applying it drops the vertex
// keyframes, so the stored outline shows at every time.
TEST_F(Alignments, SaveKeepsBaseOutlinesOfEveryOutputAndApplyShowsThemAtEveryTime) {
    // The x of vertex 0 runs from 0.2 to 0.6 within a second, so at 500 ms it shows 0.4 while the
    // stored corner stays at 0.2. The opacity keyframe is there to show that applying removes
    // vertex keyframes alone.
    const QuadMappingPtr moving = colourLayer("cor-1")
                                      ->withKeyframe(AnimProp::vertexX(0), 0ms, 0.2)
                                      ->withKeyframe(AnimProp::vertexX(0), 1000ms, 0.6)
                                      ->withKeyframe(AnimProp::opacity(), 0ms, 0.5);
    controller().load(Scene::defaultScene()
                          ->copyWith({.outputs = std::vector{Scene::defaultScene()->outputs.front(),
                                                             OutputDef::make({.id = "out-2", .resolution = QSizeF(800, 600)})},
                                      .mappings = std::vector{moving, colourLayer("cor-2", "out-2", triangle())}}));
    playback().seek(500ms);
    ASSERT_NEAR(pointsAt("cor-1", 500ms)[0].x(), 0.4, 1e-9);

    // The clock's present reading, divided down to milliseconds, is taken off so that the wall
    // time now is exactly 1715677620000, however far the clock has run.
    clock->setWallAtZero(1'715'677'620'000 - clock->now().count() / 1000);
    const QString id = controller().saveAlignment("   ");
    // The id is the wall time of the save in milliseconds, written in base 36 behind a fixed
    // prefix.
    EXPECT_EQ(id, QStringLiteral("al-") + QString::number(1'715'677'620'000LL, 36));
    ASSERT_EQ(scene()->alignments.size(), 1u);
    const AlignmentSnapshot& saved = *scene()->alignments.front();
    EXPECT_EQ(saved.name, "Alignment 1");
    EXPECT_EQ(saved.createdAt, QDateTime::fromMSecsSinceEpoch(1'715'677'620'000));
    ASSERT_EQ(saved.vertices.size(), 2u);
    EXPECT_EQ(saved.vertices[0].first, "cor-1");
    // The playhead stands where x is 0.4, yet the snapshot holds the stored 0.2.
    EXPECT_EQ(saved.vertices[0].second, corners);
    EXPECT_EQ(saved.vertices[1].first, "cor-2");
    EXPECT_EQ(saved.vertices[1].second, triangle()->points());

    // A corner moved at the playhead is one more keyframe; applying brings the base back for good.
    controller().moveCorner("cor-1", 0, QPointF(0.1, 0.1));
    const ScenePtr moved = scene();
    controller().applyAlignment(id);
    // The three times lie on the first keyframe, between the two and past the last, so leftover
    // animation would show in at least one of them.
    for (const Duration t : {Duration(0ms), Duration(500ms), Duration(2000ms)}) EXPECT_EQ(pointsAt("cor-1", t), corners);
    ASSERT_EQ(layer("cor-1")->keyframes.size(), 1u);
    EXPECT_EQ(layer("cor-1")->keyframes[0].prop, AnimProp::opacity());
    EXPECT_EQ(layer("cor-2")->shape->points(), triangle()->points());

    controller().undo();
    EXPECT_EQ(scene(), moved);
    controller().redo();
    EXPECT_EQ(pointsAt("cor-1", 500ms), corners);
}

TEST_F(Alignments, ApplySkipsLayersOfAnotherVertexCountAndKeepsHandles) {
    // One layer for each case: cor-1 gets new points and handles, cor-2 another vertex count, and
    // cor-3 is locked.
    loadLayers({colourLayer("cor-1"), colourLayer("cor-2"), colourLayer("cor-3")->copyWith({.locked = true})});
    const QString id = controller().saveAlignment("Stage");

    SceneNotifier& c = controller();
    c.moveCorner("cor-1", 2, QPointF(0.9, 0.95));
    c.updateVertex("cor-1", 1, Vertex{.p = QPointF(0.85, 0.1), .inHandle = QPointF(-0.1, 0), .outHandle = QPointF(0, 0.1)});
    c.setShapeKind("cor-2", ShapeKind::polygon);
    // The quad turned polygon now has five vertices against four in the snapshot, so the points no
    // longer pair up and the layer must be skipped as a whole.
    c.insertVertex("cor-2", 0, QPointF(0.5, 0.1));
    // Unlocked just for the move and locked again, so that the snapshot meets a locked layer whose
    // corner is out of place.
    c.setLocked("cor-3", false);
    c.moveCorner("cor-3", 0, QPointF(0, 0));
    c.setLocked("cor-3", true);
    const ScenePtr before = scene();
    const std::vector<QPointF> polygon = points("cor-2");

    c.applyAlignment(id);
    EXPECT_EQ(points("cor-1"), corners);
    EXPECT_EQ(layer("cor-1")->shape->kind, ShapeKind::quad);
    // A snapshot holds points and no handles, so the handles set after the save survive while the
    // point goes back.
    EXPECT_EQ(layer("cor-1")->shape->vertices[1].inHandle, QPointF(-0.1, 0));
    EXPECT_EQ(layer("cor-1")->shape->vertices[1].outHandle, QPointF(0, 0.1));
    EXPECT_EQ(layer("cor-2"), before->mappingById("cor-2"));
    EXPECT_EQ(points("cor-2"), polygon);
    // The lock does not keep a snapshot from being applied, and applying leaves the lock on.
    EXPECT_EQ(points("cor-3"), corners);
    EXPECT_TRUE(layer("cor-3")->locked);

    // A snapshot whose layers are all gone still records its step.
    c.remove("cor-1");
    c.remove("cor-2");
    c.remove("cor-3");
    const ScenePtr empty = scene();
    c.applyAlignment(id);
    EXPECT_NE(scene(), empty);
    c.undo();
    // One undo leads back to the scene without layers and not to the one before the last removal,
    // so the apply did take a step of its own.
    EXPECT_EQ(scene(), empty);
}

// Two saves in one millisecond get two ids, so renaming and deleting address one snapshot each.
TEST_F(Alignments, SavesWithinOneMillisecondStayApart) {
    loadLayers({colourLayer("cor-1")});
    // Collects the scene after each action, starting with the untouched one, for the history check
    // at the end.
    std::vector<ScenePtr> steps{scene()};
    const qint64 now = clock->wallMillis();
    const QString first = controller().saveAlignment("A");
    steps.push_back(scene());
    const QString second = controller().saveAlignment("");
    steps.push_back(scene());
    const QString third = controller().saveAlignment("C");
    steps.push_back(scene());
    EXPECT_EQ(first, QStringLiteral("al-") + QString::number(now, 36));
    // The time did not move between the saves, so the plain id is taken and the next free number
    // is used: now, now + 1, now + 2.
    EXPECT_EQ(second, QStringLiteral("al-") + QString::number(now + 1, 36));
    EXPECT_EQ(third, QStringLiteral("al-") + QString::number(now + 2, 36));
    // The empty name was replaced by a numbered one, and as the second snapshot in the list it got
    // 2.
    EXPECT_EQ(scene()->alignments[1]->name, "Alignment 2");

    controller().renameAlignment(second, "  Left wall ");
    steps.push_back(scene());
    EXPECT_EQ(scene()->alignments[1]->name, "Left wall");
    EXPECT_EQ(scene()->alignments[0]->name, "A");
    // steps[3] is the scene after the third save; the rename that followed must not touch the
    // stored points.
    EXPECT_EQ(scene()->alignments[1]->vertices, steps[3]->alignments[1]->vertices);

    controller().deleteAlignment(first);
    ASSERT_EQ(scene()->alignments.size(), 2u);
    EXPECT_EQ(scene()->alignments[0]->id, second);
    steps.push_back(scene());
    // By now the list holds six scenes: the start, three saves, the rename and the delete. An
    // action whose scene was not pushed would leave a gap and break the comparison.
    expectHistory(steps);
}
