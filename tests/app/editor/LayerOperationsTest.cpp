/*
 * Checks what the scene notifier does to whole layers: adding, duplicating, removing, renaming,
 * locking and decorating them. The tests load a small scene, call one or more operations, and look
 * at four results: the layers, the selection, the undo history and the usage events. Scenes are
 * compared as the very same records, so an operation that should do nothing must leave the current
 * scene object in place. Since history and events are separate, a call can be recorded as an undo
 * step without being reported, or the reverse may be ruled out by a count.
 */
#include "EditorTestSupport.h"

#include "model/LayerGroup.h"
#include "model/LibraryPaint.h"
#include "model/TextPaint.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

class LayerOperations : public EditorFixture {
protected:
    // Layer names come from the current language and the tests compare them literally, so it is
    // fixed before each test.
    void SetUp() override { useLanguage("en"); }
};

// A layer with something in each place the tests look at. The locked edits need a real target,
// such as the mesh to remove or the keyframe at 1 s to move, or a refusal could not be told from a
// call that had nothing to do. The duplicate test uses the same layer to see which parts a copy
// leaves behind.
QuadMappingPtr lockedRichLayer() {
    const Modulation modulation{.id = "cor-1.mod1", .prop = AnimProp::opacity()};
    return colourLayer("cor-1")->copyWith(
        {.groupId = QStringLiteral("pasta-1"),
         .clips = std::vector<ClipPtr>{Clip::make({.id = "c", .length = 2s, .paint = ColorPaint::make(0xFFFF0000)})},
         .keyframes = std::vector<Keyframe>{{.prop = AnimProp::vertexX(0), .time = 1s, .value = 0.1}},
         .locked = true,
         .mesh = MeshWarp::flat(3, 3),
         .modulations = std::vector<Modulation>{modulation}});
}

}  // namespace

TEST_F(LayerOperations, AddPlacesANamedSquareOnTopAndSelectsIt) {
    loadLayers({colourLayer("cor-1"), colourLayer("cor-2")});
    container.notifier(selectedOutputProvider).select(QStringLiteral("out-1"));
    const ScenePtr before = scene();
    const QString id = controller().add(ColorPaint::make(0xFF336699));

    // The word comes from the paint and the number follows the two layers already loaded. The
    // default name below ends in the same number.
    EXPECT_EQ(id, "cor-3");
    EXPECT_EQ(scene()->mappings.back()->id, id);
    EXPECT_EQ(layer(id)->name, QStringLiteral("Color 3"));
    EXPECT_EQ(layer(id)->outputId, "out-1");
    EXPECT_TRUE(nearPoints(layer(id)->corners(), {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}));
    EXPECT_EQ(selection(), id);
    // Loading the scene and choosing the output report nothing, so the addition is the sole event.
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "layer.add");
    EXPECT_EQ(analytics->events[0].properties, (QVariantMap{{"content", "color"}}));
    expectHistory({before, scene()});

    EXPECT_EQ(layer(controller().add(ColorPaint::make(0xFF336699), QString()))->name, QString()) << "a given name is kept, even empty";
}

TEST_F(LayerOperations, IdsAndUsageWordsFollowThePaint) {
    struct Case {
        PaintSourcePtr paint;
        const char* idWord;
        const char* content;
        const char* name;
    };
    // A library paint takes its id word and name from its kind, video or image, but is reported as
    // a collection either way. The id words stay the same whatever the language, unlike the names.
    const Case cases[] = {
        {ImagePaint::make("media/a.png"), "imagem", "image", "Image"},
        {VideoPaint::make("media/a.mp4"), "video", "video", "Video"},
        {AssetVideoPaint::make("assets/loop.mp4"), "video", "library", "Test video"},
        {LibraryPaint::make("ondas/azul", LibraryKind::video), "video", "collection", "Video"},
        {LibraryPaint::make("ondas/foto", LibraryKind::image), "imagem", "collection", "Image"},
        {TextPaint::make({.text = "Oi"}), "texto", "text", "Text"},
        {ColorPaint::make(0xFF000000), "cor", "color", "Color"},
        {NonePaint::instance(), "camada", "blank", "Empty"},
    };
    // One counter serves all the words: the ids run imagem-1, video-2, video-3, video-4, imagem-5,
    // texto-6, cor-7, camada-8. A counter for each word would give video-1 for the second paint.
    int number = 0;
    for (const Case& c : cases) {
        const QString id = controller().add(c.paint);
        ++number;
        EXPECT_EQ(id, QString("%1-%2").arg(c.idWord).arg(number));
        EXPECT_EQ(layer(id)->name, QString("%1 %2").arg(c.name).arg(number));
        EXPECT_EQ(analytics->events.back().properties.value("content").toString(), c.content) << c.idWord;
    }
}

TEST_F(LayerOperations, AddShapeAndAddBlankDefaults) {
    const QString ellipse = controller().addShape(Shape::ellipse(QuadMapping::defaultCorners(0.4)));
    EXPECT_EQ(layer(ellipse)->name, QStringLiteral("Ellipse 1"));
    ASSERT_NE(layer(ellipse)->paint->as<ColorPaint>(), nullptr);
    EXPECT_EQ(layer(ellipse)->paint->as<ColorPaint>()->argb, 0xFFFFFFFFu);
    // A shape added directly is reported with its kind as well as its content, while the blank
    // layer further down carries the content alone.
    EXPECT_EQ(analytics->events.back().properties, (QVariantMap{{"content", "color"}, {"shape", "ellipse"}}));

    useLanguage("pt");
    // Loading an empty scene starts the numbering again, so the blank layer gets 1 although the
    // ellipse had used it. The language is changed first because the name is chosen when the layer
    // is added.
    loadLayers({});
    const QString blank = controller().addBlank();
    EXPECT_EQ(blank, "camada-1");
    EXPECT_EQ(layer(blank)->name, QStringLiteral("Camada 1"));
    EXPECT_EQ(layer(blank)->paint->kind(), PaintKind::none);
    EXPECT_TRUE(nearPoints(layer(blank)->corners(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(analytics->events.back().properties, (QVariantMap{{"content", "blank"}}));
}

TEST_F(LayerOperations, ADrawnShapeFillsOnlyASelectedBlankUnlockedLayer) {
    struct Case {
        const char* what;
        QuadMappingPtr selectedLayer;
        bool reused;
    };
    // A layer with a clip does not count as blank, even when the layer and the clip both have the
    // empty paint. Being locked rules out reuse as well.
    const Case cases[] = {
        {"blank and unlocked", blankLayer("camada-1"), true},
        {"blank but locked", blankLayer("camada-1")->copyWith({.locked = true}), false},
        {"painted", colourLayer("camada-1"), false},
        {"blank with a clip", blankLayer("camada-1")->copyWith({.clips = std::vector<ClipPtr>{Clip::make(
                                                                     {.id = "c", .length = 1s, .paint = NonePaint::instance()})}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No select call follows, so the reused case relies on the load leaving the scene's one
        // layer selected.
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector<QuadMappingPtr>{c.selectedLayer}, .groups = std::vector<LayerGroupPtr>{LayerGroup::make({.id = "pasta-1", .name = "P"})}}));
        const ScenePtr before = scene();
        const QString id = controller().applyDrawnShape(triangle());
        EXPECT_EQ(id == "camada-1", c.reused);
        EXPECT_EQ(layer(id)->shape->kind, ShapeKind::triangle);
        // When the selected layer cannot take the shape, a second layer is made for it and the
        // first stays. Either way the drawing is a single undo step.
        EXPECT_EQ(scene()->mappings.size(), c.reused ? 1u : 2u);
        EXPECT_EQ(layer("camada-1")->name, c.selectedLayer->name);
        expectHistory({before, scene()});
    }
    loadLayers({blankLayer("camada-1")});
    // The blank layer would qualify by itself, but with a group selected the shape gets a layer of
    // its own.
    container.notifier(selectionProvider).select(QStringLiteral("pasta-1"));
    EXPECT_NE(controller().applyDrawnShape(triangle()), "camada-1") << "a selected group";
}

TEST_F(LayerOperations, DuplicateMakesAPlainCopyOnTop) {
    loadLayers({lockedRichLayer(), colourLayer("cor-2")});
    const ScenePtr before = scene();
    const std::optional<QString> copyId = controller().duplicate("cor-1");
    ASSERT_TRUE(copyId);
    // The copy takes a fresh number and not one derived from the id of its source.
    EXPECT_EQ(*copyId, "cor-3");
    const QuadMappingPtr copy = layer(*copyId);
    EXPECT_EQ(scene()->mappings.back(), copy);
    // The source has no name, so the copy is named after its paint. The image layer at the end of
    // the test shows the same rule with another word.
    EXPECT_EQ(copy->name, QStringLiteral("Color (copy)"));
    // The lock does not prevent duplicating, and it is not passed on. The group, clips, mesh and
    // modulations are dropped too, while the keyframes stay.
    EXPECT_FALSE(copy->locked);
    EXPECT_FALSE(copy->groupId);
    EXPECT_TRUE(copy->clips.empty());
    EXPECT_EQ(copy->mesh, nullptr);
    EXPECT_TRUE(copy->modulations.empty());
    EXPECT_EQ(copy->keyframes.size(), 1u);
    EXPECT_TRUE(nearPoint(copy->corners()[0], QPointF(0.24, 0.24)));
    EXPECT_EQ(selection(), *copyId);
    EXPECT_EQ(analytics->names(), std::vector<QString>{"layer.duplicate"});
    expectHistory({before, scene()});

    loadLayers({QuadMapping::make({.id = "imagem-1", .paint = ImagePaint::make("a.png"), .outputId = "out-1"},
                                  QuadMapping::defaultCorners())});
    EXPECT_EQ(layer(*controller().duplicate("imagem-1"))->name, QStringLiteral("Image (copy)"));
}

TEST_F(LayerOperations, OperationsOnAnUnknownIdChangeNothing) {
    loadLayers({colourLayer("cor-1")});
    // Taken after the load, so the history is empty and a single recorded step would show up as
    // canUndo.
    const Snapshot before = snapshot();
    EXPECT_EQ(controller().duplicate("nenhuma"), std::nullopt);
    controller().remove("nenhuma");
    controller().rename("nenhuma", "X");
    controller().setVisible("nenhuma", false);
    controller().setLocked("nenhuma", true);
    controller().setLumaKey("nenhuma", true);
    controller().setMesh("nenhuma", MeshWarp::flat(3, 3));
    controller().setMask("nenhuma", LayerMask::make({}));
    controller().setEffects("nenhuma", {.glow = GlowEffect{}}, std::nullopt);
    controller().toggleKeyframe("nenhuma", AnimProp::opacity());
    expectUntouched(before, "unknown id");
    // One layer is loaded, so the next number is 2. A duplicate that took a number before looking
    // up its source would make this camada-3 or higher.
    EXPECT_EQ(controller().add(NonePaint::instance()), "camada-2") << "no id was spent";
}

TEST_F(LayerOperations, ALockedLayerRefusesEditsOfItsContent) {
    loadLayers({lockedRichLayer()});
    // One snapshot serves all the cases. If an edit gets through, the cases after it fail as well,
    // so the first one named in the output is the one to look at.
    const Snapshot before = snapshot();
    const QString id = "cor-1";
    struct Case {
        const char* what;
        std::function<void(SceneNotifier&)> edit;
    };
    // The list spans paint, shape, points, values and keyframes. An operation that edits a layer's
    // content belongs here, with arguments that would change this layer if it were unlocked.
    const Case cases[] = {
        {"setPaint", [&](SceneNotifier& s) { s.setPaint(id, ColorPaint::make(0xFF0000FF)); }},
        {"setMask", [&](SceneNotifier& s) { s.setMask(id, LayerMask::make({})); }},
        {"setMesh", [&](SceneNotifier& s) { s.setMesh(id, nullptr); }},
        {"setEffects", [&](SceneNotifier& s) { s.setEffects(id, {.glow = GlowEffect{}}, std::nullopt); }},
        {"setShapeKind", [&](SceneNotifier& s) { s.setShapeKind(id, ShapeKind::ellipse); }},
        {"setLumaKey", [&](SceneNotifier& s) { s.setLumaKey(id, true); }},
        {"setShape", [&](SceneNotifier& s) { s.setShape(id, triangle()); }},
        {"applyShape", [&](SceneNotifier& s) { s.applyShape(id, triangle()); }},
        {"rotateShape", [&](SceneNotifier& s) { s.rotateShape(id, 1.0); }},
        {"translate", [&](SceneNotifier& s) { s.translate(id, {0.1, 0}); }},
        {"nudge", [&](SceneNotifier& s) { s.nudge(id, std::nullopt, {10, 0}); }},
        {"moveCorner", [&](SceneNotifier& s) { s.moveCorner(id, 0, {0.1, 0.1}); }},
        {"moveCornerBy", [&](SceneNotifier& s) { s.moveCornerBy(id, 0, {0.1, 0.1}); }},
        {"updateVertex", [&](SceneNotifier& s) { s.updateVertex(id, 0, Vertex{.p = {0.3, 0.3}}); }},
        {"moveMeshPointBy", [&](SceneNotifier& s) { s.moveMeshPointBy(id, 1, {0.1, 0}); }},
        {"setOpacity", [&](SceneNotifier& s) { s.setOpacity(id, 0.5); }},
        {"setValues", [&](SceneNotifier& s) { s.setValues(id, {{AnimProp::contentX(), 0.2}}); }},
        {"toggleKeyframe", [&](SceneNotifier& s) { s.toggleKeyframe(id, AnimProp::opacity()); }},
        {"clearKeyframes", [&](SceneNotifier& s) { s.clearKeyframes(id, AnimProp::vertexX(0)); }},
        {"removeKeyframes", [&](SceneNotifier& s) { s.removeKeyframes(id, 1s); }},
        {"moveKeyframes", [&](SceneNotifier& s) { s.moveKeyframes(id, 1s, 2s); }},
        {"setKeyframeEasing", [&](SceneNotifier& s) { s.setKeyframeEasing(id, 1s, Interpolation::hold); }},
    };
    for (const Case& c : cases) {
        c.edit(controller());
        expectUntouched(before, c.what);
    }

    // What the lock leaves open.
    controller().rename(id, "Parede");
    controller().setVisible(id, false);
    // Unlocking comes last, so that the rename and the change of visibility are made while the
    // layer is still locked.
    controller().setLocked(id, false);
    EXPECT_EQ(layer(id)->name, QStringLiteral("Parede"));
    EXPECT_FALSE(layer(id)->visible);
    EXPECT_FALSE(layer(id)->locked);
}

TEST_F(LayerOperations, RemovingTheSelectedLayerSelectsItsNeighbour) {
    struct Case {
        const char* what;
        std::vector<QString> layers;
        QString selected, removed;
        std::optional<QString> expected;
    };
    // The last layer in the list is the top one. The selection moves to the layer below, or to the
    // one above when the bottom layer goes: removing a-3 selects a-2, and so does removing a-1.
    // Removing a layer that is not selected leaves the selection alone.
    const Case cases[] = {
        {"the top layer", {"a-1", "a-2", "a-3"}, "a-3", "a-3", "a-2"},
        {"the bottom layer", {"a-1", "a-2", "a-3"}, "a-1", "a-1", "a-2"},
        {"the only layer", {"a-1"}, "a-1", "a-1", std::nullopt},
        {"an unselected layer", {"a-1", "a-2", "a-3"}, "a-3", "a-2", "a-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QuadMappingPtr> layers;
        for (const QString& id : c.layers) layers.push_back(colourLayer(id));
        loadLayers(layers);
        // Selected explicitly after the load, so the case does not depend on what the load
        // selects.
        container.notifier(selectionProvider).select(c.selected);
        const ScenePtr before = scene();
        controller().remove(c.removed);
        EXPECT_EQ(layer(c.removed), nullptr);
        EXPECT_EQ(selection(), c.expected);
        expectHistory({before, scene()});
    }
}

TEST_F(LayerOperations, UnchangedValuesRecordNothingOnlyWhereTheyShould) {
    loadLayers({colourLayer("cor-1")->copyWith({.name = QStringLiteral("Parede")})});
    struct Case {
        const char* what;
        std::function<void(SceneNotifier&)> edit;
        bool records;
    };
    // The true rows fix behaviour that is easy to change by accident: these calls add an undo step
    // although the layer looks the same afterwards. The rename row with blanks around the name
    // shows that names are trimmed before they are compared.
    const Case cases[] = {
        {"setLocked to the current value", [](SceneNotifier& s) { s.setLocked("cor-1", false); }, false},
        {"setLumaKey to the current value", [](SceneNotifier& s) { s.setLumaKey("cor-1", false); }, false},
        {"rename to the displayed name", [](SceneNotifier& s) { s.rename("cor-1", "  Parede "); }, false},
        {"setVisible to the current value", [](SceneNotifier& s) { s.setVisible("cor-1", true); }, true},
        {"rename to blanks keeps the name", [](SceneNotifier& s) { s.rename("cor-1", "   "); }, true},
        {"setShapeKind to the current kind", [](SceneNotifier& s) { s.setShapeKind("cor-1", ShapeKind::quad); }, true},
    };
    for (const Case& c : cases) {
        // Reloading empties the history, so canUndo speaks for this edit alone and not for an
        // earlier case.
        loadLayers({colourLayer("cor-1")->copyWith({.name = QStringLiteral("Parede")})});
        c.edit(controller());
        EXPECT_EQ(history().canUndo, c.records) << c.what;
        EXPECT_EQ(layer("cor-1")->name, QStringLiteral("Parede")) << c.what;
    }
    controller().rename("cor-1", "  Fachada\t");
    EXPECT_EQ(layer("cor-1")->name, QStringLiteral("Fachada"));
}

TEST_F(LayerOperations, DecorationsReportTheirFirstUse) {
    loadLayers({colourLayer("cor-1"), colourLayer("tri-2", "out-1", triangle())});
    controller().setMask("cor-1", LayerMask::make({.vertices = {Vertex{.p = {0, 0}}}}));
    // The layer already has a mask, so this change is not reported again. The same goes for taking
    // the mesh off and switching the luma key off: six calls give three events.
    controller().setMask("cor-1", LayerMask::make({.feather = 4}), QStringLiteral("feather:cor-1"));
    controller().setMesh("cor-1", MeshWarp::flat(3, 3));
    controller().setMesh("cor-1", nullptr);
    controller().setLumaKey("cor-1", true);
    controller().setLumaKey("cor-1", false);
    EXPECT_EQ(analytics->names(), (std::vector<QString>{"layer.mask", "layer.mesh", "layer.luma_key"}));
    EXPECT_EQ(layer("cor-1")->mesh, nullptr);
    EXPECT_EQ(layer("cor-1")->mask->feather, 4);

    const ScenePtr before = scene();
    // The call is ignored altogether, without an undo step, because the layer's shape is not a
    // quad.
    controller().setMesh("tri-2", MeshWarp::flat(3, 3));
    EXPECT_EQ(scene(), before) << "no mesh on a triangle";
}

TEST_F(LayerOperations, EffectsReportOncePerGesture) {
    loadLayers({colourLayer("cor-1"), colourLayer("cor-2")});
    const ScenePtr before = scene();
    // Plays a slider gesture: several widths 50 ms apart under one key for the layer, which lets
    // the notifier treat them as one.
    const auto drag = [&](const QString& id, std::initializer_list<double> widths) {
        for (double width : widths) {
            controller().setEffects(id, {.stroke = StrokeEffect{.width = width}}, "fx:" + id);
            clock->advance(50ms);
        }
    };
    drag("cor-1", {2, 3, 4});
    EXPECT_EQ(analytics->events.size(), 1u);
    // The three widths share one undo step, which leads straight back to the scene before the
    // drag.
    expectHistory({before, scene()});

    // A later drag on the same layer is not reported until another layer's drag comes between.
    clock->advance(1s);
    drag("cor-1", {5, 6});
    EXPECT_EQ(analytics->events.size(), 1u);
    drag("cor-2", {1});
    drag("cor-1", {7});
    // The count goes from 1 to 3 because the key changes twice, to cor-2 and back to cor-1. The
    // pause of one second above made no difference.
    EXPECT_EQ(analytics->events.size(), 3u);

    // Without a key no call can be joined to the one before, so each of the three widths is
    // reported and the count goes from 3 to 6.
    for (double width : {8.0, 9.0, 10.0}) controller().setEffects("cor-1", {.stroke = StrokeEffect{.width = width}}, std::nullopt);
    EXPECT_EQ(analytics->events.size(), 6u);
    // The width is already 10, and even a call without a key is not reported when the effects stay
    // equal.
    controller().setEffects("cor-1", {.stroke = StrokeEffect{.width = 10}}, std::nullopt);
    EXPECT_EQ(analytics->events.size(), 6u) << "the same effects again";
    EXPECT_EQ(layer("cor-1")->effects.stroke->width, 10);
}
