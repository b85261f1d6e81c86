/*
 * Checks how the rows of the layers list are built from a scene, and how moving one row becomes a
 * new stacking order. Layers are written as short recipes that sceneOf turns into a scene, and
 * keysOf and orderOf flatten the results into strings to compare. The scene stores layers bottom
 * first while the rows run top first, so row 0 is the topmost entry. The last test applies an
 * order to a live scene that has changed since its rows were built.
 */
#include "EditorTestSupport.h"

#include "editor/panels/LayerRows.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace brivon;
using namespace brivon::testing;

namespace {

// "a" is a layer of out-1, "a@f1" one in folder f1, "a@f1>out-2" one of out-2; bottom first.
ScenePtr sceneOf(const QStringList& layers, const QStringList& groups = {}, const QStringList& collapsed = {}) {
    std::vector<QuadMappingPtr> mappings;
    for (const QString& recipe : layers) {
        // "b@f1>out-2" splits into output "out-2" and head "b@f1", and the head into id "b" and
        // folder "f1".
        const QString output = recipe.contains('>') ? recipe.section('>', 1) : QStringLiteral("out-1");
        const QString head = recipe.section('>', 0, 0);
        QuadMappingPtr layer = colourLayer(head.section('@', 0, 0), output);
        // The folder id is set without checking that such a folder is listed, which is how the
        // cases with a missing folder are made.
        if (head.contains('@')) layer = layer->copyWith({.groupId = head.section('@', 1)});
        mappings.push_back(layer);
    }
    std::vector<LayerGroupPtr> folders;
    for (const QString& id : groups) folders.push_back(LayerGroup::make({.id = id, .name = id, .collapsed = collapsed.contains(id)}));
    const OutputDefPtr second = OutputDef::make({.id = "out-2", .name = "Output 2", .resolution = QSizeF(1920, 1080)});
    return Scene::defaultScene()->copyWith(
        {.outputs = std::vector<OutputDefPtr>{Scene::defaultScene()->outputs.front(), second}, .mappings = mappings, .groups = folders});
}

// A layer's key is its id and a folder's is "g-" plus its id, so both kinds of row fit in one
// list.
QStringList keysOf(const std::vector<LayerRow>& rows) {
    QStringList keys;
    for (const LayerRow& row : rows) keys << row.key();
    return keys;
}

QStringList orderOf(const std::optional<std::vector<SceneNotifier::StackEntry>>& order) {
    // No order at all reads as "nothing", which keeps it apart from an order with no entries.
    if (!order) return {"nothing"};
    QStringList entries;
    for (const auto& entry : *order) entries << entry.layerId + (entry.groupId ? "@" + *entry.groupId : QString());
    return entries;
}

}  // namespace

TEST(LayerRows, RowsListTheEditedOutputTopFirstWithFolderRowsBeforeTheirRuns) {
    struct Case {
        const char* what;
        QStringList layers;
        QStringList groups;
        QStringList collapsed;
        QStringList rows;
    };
    // Read the layers from the end: with a, b@f1, c@f1, d the rows start with d, then f1's row
    // comes just before its first member, then c, b and a. A folder row appears again whenever a
    // new run of its members begins.
    const Case cases[] = {
        {"plain layers", {"a", "b", "c"}, {}, {}, {"c", "b", "a"}},
        {"a folder's run under its row", {"a", "b@f1", "c@f1", "d"}, {"f1"}, {}, {"d", "g-f1", "c", "b", "a"}},
        {"a collapsed folder hides its layers", {"a", "b@f1", "c@f1", "d"}, {"f1"}, {"f1"}, {"d", "g-f1", "a"}},
        {"empty folders head the list, the last first", {"a"}, {"f1", "f2"}, {}, {"g-f2", "g-f1", "a"}},
        {"a folder split in two runs has a row for each", {"a@f1", "b", "c@f1"}, {"f1"}, {}, {"g-f1", "c", "b", "g-f1", "a"}},
        {"a missing folder gives no row", {"a@gone", "b"}, {}, {}, {"b", "a"}},
        {"a folder with layers only on another output is listed empty", {"a", "b@f1>out-2"}, {"f1"}, {}, {"g-f1", "a"}},
        {"nothing", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is narrowed to one output first, so a folder whose layers are all elsewhere
        // counts as empty here.
        const ScenePtr edited = sceneOf(c.layers, c.groups, c.collapsed)->forOutput("out-1");
        EXPECT_EQ(keysOf(buildLayerRows(*edited)), c.rows);
    }
}

TEST(LayerRows, ReorderHandsIdsAndFoldersBottomFirst) {
    struct Case {
        const char* what;
        QStringList layers;
        QStringList groups;
        QStringList collapsed;
        int from;
        // The place of the row once it has been lifted out, so moving row 0 of c, b, a to 2 gives
        // b, a, c, or c, a, b bottom first.
        int to;
        QStringList order;
    };
    // Membership follows from where a row lands. With rows x, g-f1, b, a, moving x to 1 gives
    // g-f1, x, b, a: x is now right below the folder row and joins, while b and a are cut off by
    // it and leave. A collapsed folder keeps its hidden members, and a layer dropped right below
    // it goes under them in the stack.
    const Case cases[] = {
        {"a drop at the row's own place calls nothing", {"a", "b", "c"}, {}, {}, 1, 1, {"nothing"}},
        {"a plain move", {"a", "b", "c"}, {}, {}, 0, 2, {"c", "a", "b"}},
        {"an index past the end is the end", {"a", "b", "c"}, {}, {}, 0, 9, {"c", "a", "b"}},
        {"dropped right below a collapsed folder's row it joins, hidden", {"x", "m@f1", "t"}, {"f1"}, {"f1"}, 0, 1,
         {"x", "t@f1", "m@f1"}},
        {"dropped below a folder row only the dropped layer joins; the members below leave", {"a@f1", "b@f1", "x"}, {"f1"}, {}, 0, 1,
         {"a", "b", "x@f1"}},
        {"the only member dragged below an ungrouped layer leaves", {"y", "m@f1"}, {"f1"}, {}, 1, 2, {"m", "y"}},
        {"a member dragged below the last member stays", {"x", "a@f1", "b@f1", "c@f1"}, {"f1"}, {}, 1, 3,
         {"x", "c@f1", "a@f1", "b@f1"}},
        {"an expanded folder's row moves alone; members no longer right under it leave", {"a@f1", "b@f1", "z"}, {"f1"}, {}, 1, 0,
         {"a", "b", "z"}},
        {"a collapsed folder's row carries its layers", {"a@f1", "b@f1", "z"}, {"f1"}, {"f1"}, 1, 0, {"z", "a@f1", "b@f1"}},
        {"a layer whose folder is missing leaves it when moved past", {"a@gone", "b"}, {}, {}, 0, 1, {"b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScenePtr edited = sceneOf(c.layers, c.groups, c.collapsed)->forOutput("out-1");
        EXPECT_EQ(orderOf(reorderLayerRows(*edited, buildLayerRows(*edited), c.from, c.to)), c.order);
    }
}

// The order goes to the scene by id: a layer edited after the rows were built keeps its edit, and
// one removed meanwhile does not come back.
using LayerRowsInScene = EditorFixture;

TEST_F(LayerRowsInScene, AReorderKeepsTheSceneLayersAndBringsNoRemovedOneBack) {
    loadLayers({colourLayer("a"), colourLayer("b"), colourLayer("c")});
    const ScenePtr before = container.read(sceneProvider)->forOutput("out-1");
    const std::vector<LayerRow> rows = buildLayerRows(*before);
    controller().setOpacity("a", 0.25);
    controller().remove("b");
    // Works from the old scene and rows on purpose. The rows c, b, a become b, a, c, so the order
    // still names the removed b.
    const auto order = reorderLayerRows(*before, rows, 0, 2);
    ASSERT_TRUE(order.has_value());
    controller().applyStackOrder(*order);
    // Applying the order skips b, which leaves c at the bottom and a above it, with the opacity
    // set after the rows were built.
    ASSERT_EQ(scene()->mappings.size(), 2u);
    EXPECT_EQ(scene()->mappings[0]->id, "c");
    EXPECT_EQ(scene()->mappings[1]->id, "a");
    EXPECT_DOUBLE_EQ(scene()->mappings[1]->opacity, 0.25);
}
