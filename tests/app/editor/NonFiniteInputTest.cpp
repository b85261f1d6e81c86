#include "EditorTestSupport.h"

#include "model/LayerMask.h"
#include "model/MeshWarp.h"
#include "model/TextPaint.h"

#include <functional>
#include <limits>
#include <string>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

const double infinite = std::numeric_limits<double>::infinity();

// A copy of the layer with a field set past the copy operations, which refuse such numbers.
QuadMappingPtr spoiled(const QuadMappingPtr& layer, const std::function<void(QuadMapping&)>& spoil) {
    QuadMapping copy = *layer;
    spoil(copy);
    return QuadMapping::make(std::move(copy));
}

class NonFiniteInput : public EditorFixture {
protected:
    // A quad with a mesh, a triangle with a curved corner and a quad as wide as numbers go, and
    // a folder; the next layer id is camada-4.
    void loadFixture() {
        std::vector<Vertex> curved = triangle()->vertices;
        curved[0].outHandle = QPointF(0.1, 0);
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector{colourLayer("cor-1")->copyWith({.mesh = MeshWarp::flat(3, 3)}),
                                     colourLayer("cor-2", "out-1", triangle()->copyWith({.vertices = curved})),
                                     colourLayer("cor-3", "out-1",
                                                 Shape::quad({QPointF(-1.5e308, 0), QPointF(1.5e308, 0), QPointF(1.5e308, 1),
                                                              QPointF(-1.5e308, 1)}))},
             .groups = std::vector{LayerGroup::make({.id = "pasta-1"})}}));
    }

    // The edit changes nothing, publishes nothing and takes no layer id.
    void expectRefused(const std::string& what, const std::function<void()>& edit) {
        loadFixture();
        analytics->events.clear();
        const Snapshot before = snapshot();
        int heard = 0;
        auto scenes = container.listen(sceneProvider, [&](const ScenePtr&) { ++heard; });
        auto histories = container.listen(historyProvider, [&](const History&) { ++heard; });
        edit();
        expectUntouched(before, what);
        EXPECT_EQ(heard, 0) << what;
        EXPECT_EQ(controller().addBlank(), "camada-4") << what;
    }
};

}  // namespace

TEST_F(NonFiniteInput, OperationsRefuseNumbersThatAreNotFinite) {
    SceneNotifier& c = controller();
    using Edit = std::function<void(double)>;
    const std::pair<const char*, Edit> edits[] = {
        {"setValue", [&](double v) { c.setValue("cor-1", AnimProp::contentX(), v); }},
        {"setValues, one of two", [&](double v) { c.setValues("cor-1", {{AnimProp::opacity(), 0.5}, {AnimProp::contentScale(), v}}); }},
        {"setOpacity", [&](double v) { c.setOpacity("cor-1", v); }},
        {"translate", [&](double v) { c.translate("cor-1", {v, 0}); }},
        {"nudge a vertex", [&](double v) { c.nudge("cor-1", 0, {0, v}); }},
        {"nudge the layer", [&](double v) { c.nudge("cor-1", std::nullopt, {v, 1}); }},
        {"moveCorner", [&](double v) { c.moveCorner("cor-1", 1, {v, 0.5}); }},
        {"moveCornerBy", [&](double v) { c.moveCornerBy("cor-1", 1, {v, 0}); }},
        {"rotateShape", [&](double v) { c.rotateShape("cor-1", v); }},
        {"rotateShape, curved", [&](double v) { c.rotateShape("cor-2", v); }},
        {"applyShape", [&](double v) { c.applyShape("cor-1", Shape::quad({{0, 0}, {1, 0}, {1, v}, {0, 1}})); }},
        {"applyShape, curved",
         [&](double v) {
             c.applyShape("cor-1", Shape::make({.vertices = {Vertex{.p = {0, 0}, .outHandle = QPointF(v, 0)}, Vertex{.p = {1, 0}},
                                                             Vertex{.p = {1, 1}}, Vertex{.p = {0, 1}}}}));
         }},
        {"setShape", [&](double v) { c.setShape("cor-1", Shape::quad({{v, 0}, {1, 0}, {1, 1}, {0, 1}})); }},
        {"updateVertex", [&](double v) { c.updateVertex("cor-1", 0, Vertex{.p = {0.2, 0.2}, .inHandle = QPointF(0, v)}); }},
        {"insertVertex", [&](double v) { c.insertVertex("cor-2", 0, {v, 0.5}); }},
        {"moveMeshPointBy", [&](double v) { c.moveMeshPointBy("cor-1", 1, {0, v}); }},
        {"setMesh",
         [&](double v) {
             std::vector<QPointF> offsets(16);
             offsets[5] = QPointF(v, 0);
             c.setMesh("cor-1", MeshWarp::make({.cols = 3, .rows = 3, .offsets = offsets}));
         }},
        {"setMask, feather", [&](double v) { c.setMask("cor-1", LayerMask::make({.vertices = triangle()->vertices, .feather = v})); }},
        {"setMask, vertex", [&](double v) { c.setMask("cor-1", LayerMask::make({.vertices = {Vertex{.p = {v, 0}}}})); }},
        {"setEffects", [&](double v) { c.setEffects("cor-1", {.shadow = ShadowEffect{.offset = QPointF(8, v)}}, QStringLiteral("fx:cor-1")); }},
        {"setPaint", [&](double v) { c.setPaint("cor-1", TextPaint::make({.text = "a", .size = v})); }},
        {"replaceMapping, opacity", [&](double v) { c.replaceMapping(spoiled(layer("cor-1"), [v](QuadMapping& l) { l.opacity = v; }), std::nullopt); }},
        {"replaceMapping, keyframe",
         [&](double v) {
             c.replaceMapping(spoiled(layer("cor-1"), [v](QuadMapping& l) { l.keyframes = {{.prop = AnimProp::opacity(), .value = v}}; }),
                              QStringLiteral("clip-drag:c"));
         }},
        {"add", [&](double v) { c.add(TextPaint::make({.text = "a", .arc = v})); }},
        {"addShape", [&](double v) { c.addShape(Shape::quad({{0, 0}, {1, 0}, {1, 1}, {0, v}})); }},
        {"addShape, paint", [&](double v) { c.addShape(triangle(), std::nullopt, TextPaint::make({.size = v})); }},
        {"applyDrawnShape", [&](double v) { c.applyDrawnShape(Shape::triangle({{0, 0}, {v, 1}, {0, 1}})); }},
        {"setGroupOpacity", [&](double v) { c.setGroupOpacity("pasta-1", v); }},
        {"updateGroup", [&](double v) { c.updateGroup(LayerGroup::make({.id = "pasta-1", .opacity = v})); }},
        {"setResolution", [&](double v) { c.setResolution(QSizeF(v, 1080)); }},
        {"setReference, opacity", [&](double v) { c.setReference(ReferencePhoto{.path = "p.jpg", .opacity = v}); }},
        {"setReference, corner",
         [&](double v) { c.setReference(ReferencePhoto{.path = "p.jpg", .quad = {QPointF(0, 0), QPointF(1, 0), QPointF(1, v), QPointF(0, 1)}}); }},
        {"setAudioTracks", [&](double v) { c.setAudioTracks({AudioTrack::make({.id = "t", .volume = v})}); }},
        {"addModulation", [&](double v) { c.addModulation("cor-1", Modulation{.id = "cor-1.mod1", .prop = AnimProp::opacity(), .min = v}); }},
        {"updateModulation", [&](double v) { c.updateModulation("cor-1", Modulation{.id = "cor-1.mod1", .prop = AnimProp::opacity(), .max = v}, QStringLiteral("mod:m")); }},
        {"applyRemote",
         [&](double v) { c.applyRemote(scene()->updateMapping(spoiled(layer("cor-1"), [v](QuadMapping& l) { l.content.scale = v; }))); }},
    };
    for (const bool recording : {false, true})
        for (const double v : {std::numeric_limits<double>::quiet_NaN(), infinite, -infinite})
            for (const auto& [what, edit] : edits)
                expectRefused(std::string(what) + " with " + std::to_string(v) + (recording ? ", recording" : ""), [&] {
                    setRecording(recording);
                    edit(v);
                });

    // Finite numbers whose result is not: the vertices of cor-3 lie at ±1.5e308.
    const std::pair<const char*, std::function<void()>> overflows[] = {
        {"translate", [&] { c.translate("cor-3", {1e308, 0}); }},
        {"rotateShape", [&] { c.rotateShape("cor-3", 0.5); }},
    };
    for (const auto& [what, edit] : overflows) expectRefused(std::string(what) + " overflowing", edit);
}

TEST_F(NonFiniteInput, LoadRefusesASceneHoldingOne) {
    loadFixture();
    const ScenePtr before = scene();
    const ScenePtr broken = before->updateMapping(spoiled(layer("cor-2"), [](QuadMapping& l) { l.opacity = infinite; }));
    EXPECT_THROW(controller().load(broken), std::invalid_argument);
    EXPECT_EQ(scene(), before);
}
