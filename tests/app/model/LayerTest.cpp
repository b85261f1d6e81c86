/*
 * Checks a layer as an immutable value: each edit returns a new layer and leaves the receiver as
 * it was, and an edit that has nothing to change returns the very same pointer. The tests follow a
 * layer from construction through copying, moving and changes of shape kind to writing base
 * values. The last ones take a stored layer to what is shown at a given time, where keyframes
 * override base values and an active clip supplies paint and opacity. Many expectations compare
 * pointers, so they also check what is shared between the old and the new layer.
 */
#include "ModelTestSupport.h"

#include "model/LayerMask.h"
#include "model/MeshWarp.h"

#include <limits>
#include <stdexcept>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::colourLayer;
using brivon::testing::english;
using brivon::testing::nearPoint;
using brivon::testing::nearPoints;
using brivon::testing::unitCorners;

namespace {

// Leaves the easing at the default of Keyframe; the values expected halfway through a span below
// rely on that being linear.
Keyframe keyAt(const AnimProp& prop, Duration time, double value) {
    return Keyframe{.prop = prop, .time = time, .value = value};
}

}  // namespace

TEST(QuadMapping, DefaultCornersAndConstruction) {
    // The default square is centred and 0.6 wide, from 0.2 to 0.8, while an argument of 1.0 fills
    // the unit square. Corners run top-left, top-right, bottom-right, bottom-left, and the corner
    // indices in the later tests count in that order.
    EXPECT_TRUE(nearPoints(QuadMapping::defaultCorners(),
                           {QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)}));
    EXPECT_TRUE(nearPoints(QuadMapping::defaultCorners(1.0), unitCorners()));

    const QuadMappingPtr fromCorners =
        QuadMapping::make({.id = "l1", .paint = NonePaint::instance(), .outputId = "out-1"}, unitCorners());
    EXPECT_EQ(fromCorners->shape->kind, ShapeKind::quad);
    EXPECT_FALSE(fromCorners->shape->hasCurves());
    EXPECT_TRUE(nearPoints(fromCorners->corners(), unitCorners()));
    EXPECT_DOUBLE_EQ(fromCorners->opacity, 1.0);
    EXPECT_TRUE(fromCorners->visible);
    EXPECT_TRUE(fromCorners->content.isIdentity());
    EXPECT_TRUE(fromCorners->effects.isEmpty());

    // A layer needs an outline and a paint: the first call has neither shape nor corners, the
    // second has corners but no paint. Both are refused with an exception instead of being filled
    // in.
    EXPECT_THROW(QuadMapping::make({.id = "l2", .paint = NonePaint::instance()}), std::invalid_argument);
    EXPECT_THROW(QuadMapping::make({.id = "l3"}, unitCorners()), std::invalid_argument);
}

TEST(QuadMapping, CopyKeepsAbsentFieldsAndClearFlagsWin) {
    const QuadMappingPtr layer = colourLayer("l")->copyWith({.name = QStringLiteral("Parede"), .groupId = QStringLiteral("pasta-1"),
                                                            .mask = LayerMask::make({}), .mesh = MeshWarp::flat(3, 3)});
    // Each cleared field is also given a new value in the same call, to show that the flag beats
    // the value. A flag is needed because an absent field means "keep", which leaves no other way
    // to ask for none.
    const QuadMappingPtr cleared = layer->copyWith({.groupId = QStringLiteral("pasta-2"), .mask = LayerMask::make({}),
                                                    .mesh = MeshWarp::flat(2, 2), .clearGroup = true, .clearMask = true,
                                                    .clearMesh = true});
    EXPECT_FALSE(cleared->groupId.has_value());
    EXPECT_EQ(cleared->mask, nullptr);
    EXPECT_EQ(cleared->mesh, nullptr);
    EXPECT_EQ(cleared->name, QStringLiteral("Parede"));
    EXPECT_EQ(cleared->id, "l");
    // The untouched shape is shared by pointer, not copied.
    EXPECT_EQ(cleared->shape, layer->shape);
    // The receiver stays as it was.
    EXPECT_EQ(layer->groupId, QStringLiteral("pasta-1"));
    EXPECT_NE(layer->mesh, nullptr);
}

TEST(QuadMapping, NamesAndGeometry) {
    const QuadMappingPtr layer = colourLayer("l");
    EXPECT_EQ(layer->displayName(english()), "Color");
    EXPECT_EQ(layer->copyWith({.name = QStringLiteral("Fachada")})->displayName(english()), "Fachada");

    const QuadMappingPtr moved = layer->translate();
    // translate without arguments still moves the layer, to 0.04 right of and below the first
    // default corner.
    EXPECT_TRUE(nearPoint(moved->corners()[0], QPointF(0.24, 0.24)));
    std::vector<Vertex> vertices = layer->shape->vertices;
    vertices[2].inHandle = QPointF(0.1, 0);
    const QuadMappingPtr handled = layer->copyWith({.shape = layer->shape->copyWith({.vertices = vertices})});
    const QuadMappingPtr cornered = handled->moveCorner(2, {0.9, 0.9});
    EXPECT_TRUE(nearPoint(cornered->corners()[2], QPointF(0.9, 0.9)));
    // Handles are stored relative to their vertex, so moving the corner leaves the stored value at
    // (0.1, 0) and the curve travels along with it.
    EXPECT_TRUE(nearPoint(*cornered->shape->vertices[2].inHandle, QPointF(0.1, 0)));
}

TEST(QuadMapping, WithShapeKind) {
    std::vector<Vertex> vertices = Shape::quad({QPointF(0.1, 0.2), QPointF(0.7, 0.2), QPointF(0.7, 0.6), QPointF(0.1, 0.6)})->vertices;
    // This one handle makes hasCurves true, so the table below can tell whether the vertices were
    // taken over or rebuilt from the bounds.
    vertices[0].outHandle = QPointF(0.05, 0);
    const std::vector<Keyframe> keyframes = {keyAt(AnimProp::opacity(), 0s, 0.5), keyAt(AnimProp::vertexX(0), 1s, 0.1)};
    // Every kind starts from the same four vertices, the same keyframes and a 3 × 3 mesh, so
    // differences in the results come from the conversion alone.
    const auto layerOf = [&](ShapeKind kind) {
        return colourLayer("l", Shape::make({.kind = kind, .vertices = vertices}))
            ->copyWith({.keyframes = keyframes, .mesh = MeshWarp::flat(3, 3)});
    };
    const QuadMappingPtr ellipse = layerOf(ShapeKind::ellipse);
    // Converting to the kind the layer already has returns the layer itself.
    EXPECT_EQ(ellipse->withShapeKind(ShapeKind::ellipse), ellipse);

    struct Case {
        const char* what;
        ShapeKind from, to;
        std::size_t vertexCount;
        bool handlesKept, vertexKeyframesKept, meshKept;
    };
    // In these rows the mesh survives where the target is a quad or an ellipse, and the keyframes
    // on vertices survive where the vertex count stays at four. Handles are lost whenever the new
    // outline is built from the bounds.
    const Case cases[] = {
        {"ellipse to quad keeps everything", ShapeKind::ellipse, ShapeKind::quad, 4, true, true, true},
        {"quad to polygon keeps the vertices", ShapeKind::quad, ShapeKind::polygon, 4, true, true, false},
        {"quad to triangle takes the bounds' triangle", ShapeKind::quad, ShapeKind::triangle, 3, false, false, false},
        {"polygon to ellipse takes the bounds' corners", ShapeKind::polygon, ShapeKind::ellipse, 4, false, true, true},
    };
    for (const Case& c : cases) {
        const QuadMappingPtr changed = layerOf(c.from)->withShapeKind(c.to);
        EXPECT_EQ(changed->shape->kind, c.to) << c.what;
        EXPECT_EQ(changed->shape->vertices.size(), c.vertexCount) << c.what;
        EXPECT_EQ(changed->shape->hasCurves(), c.handlesKept) << c.what;
        EXPECT_EQ(changed->isPropAnimated(AnimProp::vertexX(0)), c.vertexKeyframesKept) << c.what;
        // Keyframes that do not belong to a vertex survive each conversion.
        EXPECT_TRUE(changed->isPropAnimated(AnimProp::opacity())) << c.what;
        EXPECT_EQ(changed->mesh != nullptr, c.meshKept) << c.what;
    }
    // The bounds sample the curved first edge, which stays within the straight outline here.
    const QRectF bounds = layerOf(ShapeKind::quad)->shape->bounds();
    // The bounds run from 0.1 to 0.7 across and from 0.2 to 0.6 down, so the triangle is (0.4,
    // 0.2), (0.7, 0.6), (0.1, 0.6), with its tip in the middle of the top edge.
    EXPECT_TRUE(nearPoints(layerOf(ShapeKind::quad)->withShapeKind(ShapeKind::triangle)->corners(),
                           {QPointF(bounds.center().x(), bounds.top()), bounds.bottomRight(), bounds.bottomLeft()}));
    EXPECT_TRUE(nearPoints(layerOf(ShapeKind::triangle)->withShapeKind(ShapeKind::quad)->corners(),
                           {bounds.topLeft(), bounds.topRight(), bounds.bottomRight(), bounds.bottomLeft()}));
}

TEST(QuadMapping, BaseValues) {
    const QuadMappingPtr plain = colourLayer("l");
    // A shadow must exist before its offset can be written; the loop at the end of this test shows
    // what happens to effects that are absent.
    const QuadMappingPtr shadowed = plain->copyWith({.effects = LayerEffects{.shadow = ShadowEffect{}}});
    struct Case {
        const char* what;
        QuadMappingPtr layer;
        AnimProp prop;
        double written;
        double read;
    };
    const Case cases[] = {
        {"opacity above 1 is clamped", plain, AnimProp::opacity(), 1.7, 1},
        {"opacity below 0 is clamped", plain, AnimProp::opacity(), -0.5, 0},
        {"content x", plain, AnimProp::contentX(), 0.25, 0.25},
        {"content scale is not clamped", plain, AnimProp::contentScale(), -3, -3},
        {"content rotation", plain, AnimProp::contentRotation(), 400, 400},
        {"shadow y", shadowed, AnimProp::shadowY(), 2, 2},
        {"vertex 1 y", plain, AnimProp::vertexY(1), 0.05, 0.05},
    };
    for (const Case& c : cases) {
        const QuadMappingPtr next = c.layer->withBaseValue(c.prop, c.written);
        EXPECT_DOUBLE_EQ(next->baseValue(c.prop), c.read) << c.what;
        // A write that finds its field makes a new layer even if the value ends up unchanged, as
        // when 1.7 is clamped to an opacity that was 1 already.
        EXPECT_NE(next, c.layer) << c.what;
    }
    // Writing one axis keeps the other: the shadow's x offset stays 8, and below the vertex keeps
    // its x of 0.8.
    EXPECT_DOUBLE_EQ(shadowed->withBaseValue(AnimProp::shadowY(), 2)->effects.shadow->offset.x(), 8);
    EXPECT_TRUE(nearPoint(plain->withBaseValue(AnimProp::vertexY(1), 0.05)->corners()[1], QPointF(0.8, 0.05)));

    // Nothing to write to: the same layer, and a reading of 0.
    for (const AnimProp& prop : {AnimProp::strokeWidth(), AnimProp::glowRadius(), AnimProp::bevelDepth(), AnimProp::vertexX(5)}) {
        // The plain layer has no stroke, glow or bevel, and its four vertices end at index 3. A
        // write must not create the missing effect or vertex.
        EXPECT_EQ(plain->withBaseValue(prop, 3), plain) << prop.name().toStdString();
        EXPECT_DOUBLE_EQ(plain->baseValue(prop), 0) << prop.name().toStdString();
    }
}

TEST(QuadMapping, ValuesThatAreNotFiniteLeaveTheLayer) {
    const QuadMappingPtr animated = colourLayer("l")->copyWith({.keyframes = std::vector<Keyframe>{keyAt(AnimProp::opacity(), 1s, 0.5)}});
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(v);
        // Opacity would clamp an infinity into range; it is refused before.
        for (const AnimProp& prop : {AnimProp::opacity(), AnimProp::contentScale(), AnimProp::vertexX(0)})
            EXPECT_EQ(animated->withBaseValue(prop, v), animated) << prop.name().toStdString();
        // Refused both for a keyframe that exists at 1 s and, on the next line, for one that would
        // be new.
        EXPECT_EQ(animated->withKeyframe(AnimProp::opacity(), 1s, v), animated);
        EXPECT_EQ(animated->withKeyframe(AnimProp::contentX(), 2s, v), animated);
        // One bad coordinate refuses the whole move; the valid x of 0.5 is not applied on its own.
        EXPECT_EQ(animated->moveCorner(2, QPointF(0.5, v)), animated);
        // The free function refuses the value too, so callers that bypass the layer keep the old
        // 0.5.
        EXPECT_EQ(setKeyframe(animated->keyframes, AnimProp::opacity(), 1s, v).front().value, 0.5);
    }
}

TEST(QuadMapping, KeyframesApplyAtATime) {
    const QuadMappingPtr plain = colourLayer("l");
    EXPECT_EQ(plain->applyKeyframes(1s), plain);

    // The last keyframe addresses vertex 5 of a four-cornered shape. It is stored like the others,
    // which makes five, but must do nothing when applied.
    const QuadMappingPtr animated = plain->withKeyframe(AnimProp::opacity(), 0s, 0)
                                        ->withKeyframe(AnimProp::opacity(), 2s, 1)
                                        ->withKeyframe(AnimProp::vertexX(0), 0s, 0.1)
                                        ->withKeyframe(AnimProp::vertexX(0), 2s, 0.3)
                                        ->withKeyframe(AnimProp::vertexX(5), 0s, 9);
    ASSERT_EQ(animated->keyframes.size(), 5u);
    // 1 s is halfway through both spans: opacity goes from 0 to 1 and reads 0.5, the x of vertex 0
    // goes from 0.1 to 0.3 and reads 0.2.
    const QuadMappingPtr atOne = animated->applyKeyframes(1s);
    EXPECT_DOUBLE_EQ(atOne->opacity, 0.5);
    EXPECT_DOUBLE_EQ(atOne->corners()[0].x(), 0.2);
    EXPECT_EQ(atOne->shape->vertices.size(), 4u);
    // The result carries its keyframes along, while the original keeps its base opacity of 1.
    EXPECT_EQ(atOne->keyframes.size(), 5u);
    EXPECT_DOUBLE_EQ(animated->opacity, 1.0);

    EXPECT_DOUBLE_EQ(animated->valueAt(AnimProp::opacity(), 500ms), 0.25);
    // Without keyframes for the property, valueAt falls back to the base value.
    EXPECT_DOUBLE_EQ(animated->valueAt(AnimProp::contentScale(), 500ms), 1.0);
    EXPECT_TRUE(animated->isAnimated());
    EXPECT_FALSE(plain->isAnimated());
    EXPECT_TRUE(animated->isPropAnimated(AnimProp::vertexX(0)));
    EXPECT_FALSE(animated->isPropAnimated(AnimProp::vertexY(0)));
    // Lookup uses the 20 ms window: 2015 ms finds the keyframe at 2 s, 2021 ms is just too far.
    EXPECT_EQ(animated->keyframeAt(AnimProp::opacity(), 2015ms)->time, 2s);
    EXPECT_FALSE(animated->keyframeAt(AnimProp::opacity(), 2021ms).has_value());
}

TEST(QuadMapping, ResolveAtShowsTheActiveClip) {
    const ClipPtr first = brivon::testing::clipOf(1s, 4s)->copyWith({.opacity = 0.8});
    const ClipPtr later = Clip::make({.id = "later", .start = 2s, .length = 1s, .paint = ImagePaint::make("library/x.png")});
    const QuadMappingPtr stored = colourLayer("l")->copyWith({.opacity = 0.3, .clips = std::vector<ClipPtr>{first, later}});
    // Same clips, but now a single opacity keyframe of 0.5, which holds at all times and hides the
    // base opacity of 0.3.
    const QuadMappingPtr animated = stored->withKeyframe(AnimProp::opacity(), 0s, 0.5);

    EXPECT_EQ(stored->clipAt(2500ms), later);
    EXPECT_EQ(stored->clipAt(1500ms), first);
    EXPECT_EQ(stored->clipAt(5s), nullptr);

    struct Case {
        const char* what;
        QuadMappingPtr layer;
        Duration t;
        PaintSourcePtr paint;
        double opacity;
    };
    // Inside a clip the base opacity is ignored: the stored layer shows 0.8, not 0.3 × 0.8. A
    // keyframed opacity does count, giving 0.5 × 0.8 = 0.4. Outside the clips the keyframe alone
    // gives 0.5.
    const Case cases[] = {
        {"outside clips: own paint and opacity", stored, 0s, stored->paint, 0.3},
        {"in a clip: the clip's opacity alone", stored, 1500ms, first->paint, 0.8},
        {"in a clip, opacity keyframed: multiplied", animated, 1500ms, first->paint, 0.4},
        {"overlapping clips: the later one", stored, 2500ms, later->paint, 1.0},
        {"after every clip", animated, 6s, stored->paint, 0.5},
    };
    for (const Case& c : cases) {
        const QuadMappingPtr resolved = c.layer->resolveAt(c.t);
        EXPECT_EQ(resolved->paint, c.paint) << c.what;
        EXPECT_DOUBLE_EQ(resolved->opacity, c.opacity) << c.what;
    }
}
