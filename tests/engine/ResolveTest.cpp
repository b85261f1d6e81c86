/*
 * Checks how a layer's state is worked out for one moment in time: keyframes and easing, clips
 * with their fades, paint and media time, groups, envelope smoothing, and the modulations laid on
 * top. The layer and modulation tests build a scene from JSON text, resolve one layer into a
 * record and a vertex slot they own, and compare both with values worked out by hand. Modulation
 * has to come after resolving, because it changes that record and slot in place. The keyframe
 * tests ask for a single animated property straight from the layer, and the envelope tests need no
 * scene.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace brv_test;

namespace {

// One scene layer resolved at a time, with its own vertex slot.
struct Resolved {
    // The resolved state keeps pointers into this scene and into the slot, so the three members
    // have to live together. As the first member, the scene is built before the others and
    // destroyed after them.
    Scene scene;
    std::vector<double> slot;
    brv_resolved state{};

    // The text must parse and the layer index must exist, since neither is checked before the
    // layer is read. Time is in milliseconds.
    Resolved(const std::string& json, double t, int layer = 0) : scene(parse(json)) {
        const brv_layer& l = scene->layers[layer];
        // Two doubles, x and y, per vertex. A layer without vertices still gets one pair, so the
        // resolver receives a real buffer and not a null pointer.
        slot.assign(static_cast<std::size_t>(std::max(l.vertex_count, 1)) * 2, 0.0);
        brv_layer_resolve(scene.get(), &l, slot.data(), &state, t);
    }
};

// One second of opacity from 0 to 1, so the animated value equals the eased fraction of the time.
// The easing sits on the first key, and the layer's own 0.9 differs from every value the cases
// expect, which would expose a result taken from it.
std::string opacityKeys(const char* easing) {
    return std::string(R"({"mappings": [{"opacity": 0.9, "keyframes": [
        {"prop": "opacity", "timeMs": 0, "value": 0, "easing": ")") +
           easing + R"("}, {"prop": "opacity", "timeMs": 1000, "value": 1}]}]})";
}

}  // namespace

// At a quarter of the way easeIn gives 0.25² = 0.0625, easeOut 1 - 0.75² = 0.4375 and easeInOut 2
// * 0.25² = 0.125. A hold stays at 0 until the next key's exact time. Times before the first key
// or after the last take that key's value.
TEST(Keyframes, InterpolateWithTheEasingOfTheEarlierKey) {
    struct Case {
        const char* easing;
        double t, value;
    } cases[] = {
        {"linear", 250, 0.25},   {"easeIn", 250, 0.0625},   {"easeOut", 250, 0.4375},
        {"easeInOut", 250, 0.125}, {"easeInOut", 750, 0.875}, {"hold", 999, 0},
        {"hold", 1000, 1},       {"linear", -5, 0},         {"linear", 5000, 1},
    };
    for (const Case& c : cases) {
        Scene scene = parse(opacityKeys(c.easing));
        // Starts outside the 0 to 1 range, so a lookup that reports success without writing a
        // value fails the comparison.
        double value = -1;
        ASSERT_EQ(brv_animated(&scene->layers[0], "opacity", &value, c.t), 1);
        EXPECT_NEAR(value, c.value, 1e-12) << c.easing << " at " << c.t;
    }
    Scene scene = parse(opacityKeys("linear"));
    // For a property without keys the lookup returns 0 and must leave the output as it was;
    // callers can therefore load the static value first and let the lookup replace it.
    double untouched = 42;
    EXPECT_EQ(brv_animated(&scene->layers[0], "contentX", &untouched, 10), 0);
    EXPECT_EQ(untouched, 42);
}

// Two keys at the same time make a jump. Up to 500 the earlier key of the pair counts (0.2), and
// from 500 on the later one (0.3). Halfway to the next pair the value is between 0.3 and the
// pair's earlier key 0.7, which gives 0.5, and at 1500 it is already 0.9.
TEST(Keyframes, OnEqualTimesTheLaterKeyLeadsAndTheEarlierFollows) {
    Scene scene = parse(R"({"mappings": [{"keyframes": [
        {"prop": "opacity", "timeMs": 500, "value": 0.2},
        {"prop": "opacity", "timeMs": 500, "value": 0.3},
        {"prop": "opacity", "timeMs": 1500, "value": 0.7},
        {"prop": "opacity", "timeMs": 1500, "value": 0.9}]}]})");
    struct Case {
        double t, value;
    } cases[] = {{400, 0.2}, {500, 0.3}, {1000, 0.5}, {1500, 0.9}};
    for (const Case& c : cases) {
        double value = 0;
        brv_animated(&scene->layers[0], "opacity", &value, c.t);
        EXPECT_NEAR(value, c.value, 1e-12) << c.t;
    }
}

// The scene mixes keys that must apply with keys that must not. Stroke is present, so its width is
// animated; glow is absent, so its radius keeps the default. The scale has no key and keeps its
// static 2.
TEST(LayerResolve, KeyframesSetPropertiesVerticesAndPresentEffectsOnly) {
    Resolved r(R"({"mappings": [{"shape": {"kind": "triangle", "vertices": [[0,0],[1,0],[0.5,1]]},
        "opacity": 0.5, "content": {"x": 0.1, "scale": 2},
        "effects": {"stroke": {"width": 2}},
        "keyframes": [
            {"prop": "opacity", "timeMs": 0, "value": 3},
            {"prop": "contentX", "timeMs": 0, "value": -0.4},
            {"prop": "contentRotation", "timeMs": 0, "value": 45},
            {"prop": "strokeWidth", "timeMs": 0, "value": 9},
            {"prop": "glowRadius", "timeMs": 0, "value": 99},
            {"prop": "c1x", "timeMs": 0, "value": 0.8},
            {"prop": "c2y", "timeMs": 0, "value": 0.6},
            {"prop": "c01y", "timeMs": 0, "value": 0.6},
            {"prop": "c3x", "timeMs": 0, "value": 0.6}]}]})",
               100);
    EXPECT_EQ(r.state.opacity, 1.0) << "keyframed opacity is clamped";
    EXPECT_EQ(r.state.content_x, -0.4);
    EXPECT_EQ(r.state.content_scale, 2.0);
    EXPECT_EQ(r.state.content_rotation, 45.0);
    EXPECT_EQ(r.state.stroke_width, 9.0);
    EXPECT_EQ(r.state.glow_radius, 24.0) << "no glow on the layer";
    // Pairs of x and y in vertex order: c1x lands in the third number and c2y in the last. The key
    // c01y has a leading zero and is ignored, or the fourth number would be 0.6, and c3x names a
    // vertex the triangle does not have.
    EXPECT_EQ(r.slot, (std::vector<double>{0, 0, 0.8, 0, 0.5, 0.6}));
    // The resolved vertices are the caller's slot, not a copy, so the slot must stay alive and
    // must not be reallocated while the state is in use.
    EXPECT_EQ(r.state.vertices, r.slot.data());
    EXPECT_EQ(r.state.layer, &r.scene->layers[0]);
}

// A fade is linear: 100 ms into a 200 ms fade gives 0.5, and so does 100 ms before the end. The
// clip's end is exclusive, so at 1000 the layer's own opacity returns. A covering clip's opacity
// replaces the static one (0.3 becomes 1), but multiplies a keyframed one: 0.5 * 0.8 = 0.4. The
// result is clamped to 1.
TEST(LayerResolve, ClipFadesAndOpacity) {
    struct Case {
        const char* layer;
        double t, opacity;
        bool active;
    } cases[] = {
        {R"({"clips": [{"startMs": 0, "lengthMs": 1000, "fadeInMs": 200, "fadeOutMs": 200}]})", 100, 0.5, true},
        {R"({"clips": [{"startMs": 0, "lengthMs": 1000, "fadeInMs": 200, "fadeOutMs": 200}]})", 900, 0.5, true},
        {R"({"clips": [{"startMs": 0, "lengthMs": 1000, "fadeInMs": 200, "fadeOutMs": 200}]})", 1000, 0.3, false},
        {R"({"opacity": 0.3, "clips": [{"startMs": 0, "lengthMs": 1000}]})", 500, 1.0, true},
        {R"({"opacity": 0.3, "keyframes": [{"prop": "opacity", "timeMs": 0, "value": 0.5}],
             "clips": [{"startMs": 0, "lengthMs": 1000, "opacity": 0.8}]})", 500, 0.4, true},
        {R"({"clips": [{"startMs": 0, "lengthMs": 1000, "opacity": 3}]})", 500, 1.0, true},
    };
    for (const Case& c : cases) {
        std::string json = std::string(R"({"mappings": [)") + c.layer + "]}";
        // Cases after the clip's end need a layer opacity to fall back to. It is spliced in after
        // the layer's opening brace, which substr(1) drops, so the case text must begin with that
        // brace.
        if (!c.active) {
            json = R"({"mappings": [{"opacity": 0.3, )" + std::string(c.layer).substr(1) + "]}";
        }
        Resolved r(json, c.t);
        EXPECT_NEAR(r.state.opacity, c.opacity, 1e-12) << c.layer << " at " << c.t;
    }
}

// Media time is the trim plus the time since the clip's start times the speed. Without a loop it
// may pass the duration: 1000 + 3000 * 2 = 7000. Played backwards in a loop, -500 wraps within the
// 4000 ms span to 3500, giving 4500. A duration of 0 gives nothing to wrap over, so the time runs
// on, and an image has no media time.
TEST(LayerResolve, TheLastCoveringClipSuppliesPaintAndMediaTime) {
    struct Case {
        const char* clip;
        double t;
        bool hasMedia;
        double media, speed;
    } cases[] = {
        // Loops over (duration - trim): 1000 + 6000 mod 4000.
        {R"({"startMs": 0, "lengthMs": 9000, "trimStartMs": 1000, "speed": 2, "loop": true, "mediaDurationMs": 5000,
             "paint": {"type": "video", "path": "v"}})", 3000, true, 3000, 2},
        {R"({"startMs": 0, "lengthMs": 9000, "trimStartMs": 1000, "speed": 2, "mediaDurationMs": 5000,
             "paint": {"type": "video", "path": "v"}})", 3000, true, 7000, 2},
        {R"({"startMs": 0, "lengthMs": 9000, "trimStartMs": 1000, "speed": -1, "loop": true, "mediaDurationMs": 5000,
             "paint": {"type": "asset_video", "asset": "v"}})", 500, true, 4500, -1},
        {R"({"startMs": 0, "lengthMs": 9000, "loop": true, "mediaDurationMs": 0,
             "paint": {"type": "video", "path": "v"}})", 300, true, 300, 1},
        {R"({"startMs": 0, "lengthMs": 9000, "paint": {"type": "image", "path": "i"}})", 300, false, 0, 0},
    };
    for (const Case& c : cases) {
        // A colour clip over the same time range comes first, so the case's clip has to win by
        // being later in the list, and the layer's own video must not show through.
        Resolved r(std::string(R"({"mappings": [{"paint": {"type": "video", "path": "own"}, "clips": [)") +
                       R"({"startMs": 0, "lengthMs": 9000, "paint": {"type": "color"}}, )" + c.clip + "]}]}",
                   c.t);
        EXPECT_EQ(r.state.has_media_time, c.hasMedia ? 1 : 0) << c.clip;
        EXPECT_NE(std::string(r.state.paint.key), "own");
        if (c.hasMedia) {
            EXPECT_DOUBLE_EQ(r.state.media_time, c.media) << c.clip;
            EXPECT_EQ(r.state.media_speed, c.speed) << c.clip;
        }
    }
    // At 2500 the clip from 100 to 200 is over, so the layer's own video plays, with the scene
    // time as its media time at normal speed.
    Resolved own(R"({"mappings": [{"paint": {"type": "video", "path": "own"},
                    "clips": [{"startMs": 100, "lengthMs": 100, "paint": {"type": "color"}}]}]})",
                 2500);
    EXPECT_STREQ(own.state.paint.key, "own");
    EXPECT_EQ(own.state.has_media_time, 1);
    EXPECT_EQ(own.state.media_time, 2500.0);
    EXPECT_EQ(own.state.media_speed, 1.0);
}

// A hidden group clears visibility but leaves the opacity alone. A group's opacity multiplies the
// layer's, 0.8 * 0.5 = 0.4, and the first group with the id counts, since the second g2 would give
// 0.08. An id that matches no group changes nothing.
TEST(LayerResolve, GroupsHideAndDim) {
    const char* groups = R"("groups": [{"id": "g1", "visible": false}, {"id": "g2", "opacity": 0.5},
                                       {"id": "g2", "opacity": 0.1}])";
    struct Case {
        const char* groupId;
        bool visible;
        double opacity;
    } cases[] = {{"g1", false, 0.8}, {"g2", true, 0.4}, {"gone", true, 0.8}};
    for (const Case& c : cases) {
        Resolved r(std::string("{") + groups + R"(, "mappings": [{"opacity": 0.8, "groupId": ")" + c.groupId + R"("}]})",
                   0);
        EXPECT_EQ(r.state.visible, c.visible ? 1 : 0) << c.groupId;
        EXPECT_NEAR(r.state.opacity, c.opacity, 1e-12) << c.groupId;
    }
}

// The value covers 1 - exp(-dt / time constant) of the way to the target, with 10 ms for rising
// and 100 ms for falling. One time constant therefore leaves exp(-1) of the distance. Targets are
// clamped to 0 to 1, so 7 acts as 1 and -3 as 0, and a zero or negative constant jumps straight to
// the target.
TEST(Envelope, StepsTowardTheTargetWithAttackOrRelease) {
    const brv_modulation m{nullptr, 0, nullptr, 0, 0, 1, 10, 100, 1, nullptr};
    const brv_modulation instant{nullptr, 0, nullptr, 0, 0, 1, 0, -5, 1, nullptr};
    struct Case {
        const brv_modulation* modulation;
        double current, target, dt, next;
    } cases[] = {
        {&m, 0, 1, 10, 1 - std::exp(-1.0)},
        {&m, 1, 0, 100, std::exp(-1.0)},
        {&m, 0, 7, 10, 1 - std::exp(-1.0)},
        {&m, 0.5, -3, 100, 0.5 * std::exp(-1.0)},
        {&instant, 0, 0.4, 1, 0.4},
        {&instant, 0.9, 0.4, 1, 0.4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(brv_envelope_step(c.modulation, c.current, c.target, c.dt), c.next, 1e-12)
            << c.current << " -> " << c.target;
    }
}

// The envelope feeds its own next step, so one NaN kept here would spoil every later frame.
// Infinite targets clamp like other large ones, backward time leaves the value alone, and without
// a modulation the value jumps to the cleaned target.
TEST(Envelope, NeverKeepsAValueThatIsNotFinite) {
    const brv_modulation m{nullptr, 0, nullptr, 0, 0, 1, 10, 100, 1, nullptr};
    const brv_modulation endless{nullptr, 0, nullptr, 0, 0, 1, INFINITY, NAN, 1, nullptr};
    const double inf = INFINITY;
    struct Case {
        const brv_modulation* modulation;
        double current, target, dt, next;
    } cases[] = {
        {&m, 0.5, NAN, 100, 0.5 * std::exp(-1.0)},  // no target reads as 0
        {&m, 0, inf, 10, 1 - std::exp(-1.0)},
        {&m, 0.5, -inf, 100, 0.5 * std::exp(-1.0)},
        {&m, NAN, 1, 10, 1 - std::exp(-1.0)},      // a lost value starts again from 0
        {&m, inf, 0, 100, 0},
        {&m, -inf, 1, 10, 1 - std::exp(-1.0)},
        {&m, 0.5, 1, NAN, 0.5},                    // no time, no step
        {&m, 0.5, 1, -inf, 0.5},
        {&m, 0.5, 1, -1e300, 0.5},
        {&m, 0.5, 1, inf, 1},
        {&endless, 0.5, 1, inf, 1},                // infinite attack over infinite time
        {&endless, 0.5, 0, 10, 0},                 // a release that is not a number jumps
        {nullptr, 0.5, NAN, 10, 0},
    };
    for (const Case& c : cases) {
        const double next = brv_envelope_step(c.modulation, c.current, c.target, c.dt);
        EXPECT_NEAR(next, c.next, 1e-12) << c.current << " -> " << c.target << " over " << c.dt;
    }
}

// The amount is min + envelope * (max - min), with envelopes above 1 held at 1. By default it
// replaces the property, but it multiplies opacity: 0.8 * 0.5 = 0.4. In add mode it is added, as
// in 30 + 90 = 120. A negative envelope or a disabled modulation changes nothing: the scale stays
// 2, where an envelope of 0 would give 1. Effects the layer lacks, bad vertex indexes and unknown
// names are ignored, while letters after a valid vertex name are not an error.
TEST(Modulate, MovesTheNamedPropertyByMode) {
    struct Case {
        const char* modulation;
        double envelope;
        const char* field;
        double value;
    } cases[] = {
        {R"({"source": "level", "prop": "contentScale", "min": 1, "max": 2})", 0.5, "contentScale", 1.5},
        {R"({"source": "level", "prop": "contentScale", "min": 1, "max": 2})", 7, "contentScale", 2},
        {R"({"source": "level", "prop": "contentScale", "min": 1, "max": 2, "mode": "add"})", 0.5, "contentScale", 3.5},
        {R"({"source": "level", "prop": "opacity", "min": 1, "max": 2})", 0.5, "opacity", 1},
        {R"({"source": "level", "prop": "opacity", "min": 0, "max": 1})", 0.5, "opacity", 0.4},
        {R"({"source": "level", "prop": "opacity", "min": -1, "max": -1, "mode": "add"})", 0.5, "opacity", 0},
        {R"({"source": "level", "prop": "contentRotation", "min": 0, "max": 90, "mode": "add"})", 1, "contentRotation", 120},
        {R"({"source": "level", "prop": "contentScale", "min": 1, "max": 2})", -1, "contentScale", 2},
        {R"({"source": "level", "prop": "contentScale", "min": 1, "max": 2, "enabled": false})", 1, "contentScale", 2},
        {R"({"source": "level", "prop": "strokeWidth", "min": 0, "max": 10})", 1, "strokeWidth", 6},
        {R"({"source": "level", "prop": "shadowBlur", "min": 0, "max": 10})", 1, "shadowBlur", 10},
        {R"({"source": "level", "prop": "c2x", "min": 0.9, "max": 0.9})", 1, "c2x", 0.9},
        {R"({"source": "level", "prop": "c2yz", "min": 0.9, "max": 0.9})", 1, "c2y", 0.9},
        {R"({"source": "level", "prop": "c3x", "min": 0.9, "max": 0.9})", 1, "c2x", 0.5},
        {R"({"source": "level", "prop": "c-1x", "min": 0.9, "max": 0.9})", 1, "c2x", 0.5},
        {R"({"source": "level", "prop": "height", "min": 0.9, "max": 0.9})", 1, "opacity", 0.8},
    };
    for (const Case& c : cases) {
        Resolved r(std::string(R"({"mappings": [{"shape": {"kind": "triangle", "vertices": [[0,0],[1,0],[0.5,1]]},
            "opacity": 0.8, "content": {"scale": 2, "rotation": 30}, "effects": {"shadow": {"blur": 3}},
            "modulations": [)") + c.modulation + "]}]}",
                   0);
        // Envelopes are matched to the layer's modulations by index, so the array needs one entry
        // for each of them.
        const double envelopes[1] = {c.envelope};
        brv_layer_modulate(&r.scene->layers[0], envelopes, &r.state);
        const std::string field = c.field;
        // Vertex values are read from the slot, where vertex 2 has x at index 4 and y at index 5.
        // Field names not listed here fall through to index 5, so a new field needs its own
        // branch.
        const double actual = field == "contentScale"      ? r.state.content_scale
                              : field == "opacity"         ? r.state.opacity
                              : field == "contentRotation" ? r.state.content_rotation
                              : field == "strokeWidth"     ? r.state.stroke_width
                              : field == "shadowBlur"      ? r.state.shadow_blur
                              : field == "c2x"             ? r.slot[4]
                                                           : r.slot[5];
        EXPECT_NEAR(actual, c.value, 1e-12) << c.modulation << " with envelope " << c.envelope;
    }
}

// The first modulation sets contentX to 0.25 and the second adds 0.5 to that result, giving 0.75.
// Adding to the static value of the layer would lose the first step.
TEST(Modulate, LaterModulationsSeeEarlierResults) {
    Resolved r(R"({"mappings": [{"modulations": [
        {"source": "level", "prop": "contentX", "min": 0.25, "max": 0.25},
        {"source": "bass", "prop": "contentX", "min": 0.5, "max": 0.5, "mode": "add"}]}]})",
               0);
    const double envelopes[2] = {1, 1};
    brv_layer_modulate(&r.scene->layers[0], envelopes, &r.state);
    EXPECT_EQ(r.state.content_x, 0.75);
    // The call must accept a null envelope array, and contentX still reads 0.75 after it.
    brv_layer_modulate(&r.scene->layers[0], nullptr, &r.state);
    EXPECT_EQ(r.state.content_x, 0.75);
}
