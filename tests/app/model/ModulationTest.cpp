/*
 * Checks how audio-driven modulations change a layer and how their envelope values move over time.
 * An envelope holds one value per modulation id; stepSources moves it toward the current audio
 * band, and withModulations maps it into the modulation's min to max range and applies it to the
 * property. The two halves are tested apart: the first tests plant envelope values directly, the
 * later ones step them with made-up signals.
 */
#include "ModelTestSupport.h"

#include "model/ModulationEnvelopes.h"

#include <cmath>
#include <limits>

using namespace brivon;
using brivon::testing::colourLayer;
using brivon::testing::sceneWith;

namespace {

// A min above max is legal and gives a range that runs downward as the envelope rises.
Modulation modulation(const QString& id, const AnimProp& prop, ModulationMode mode, double min, double max) {
    return Modulation{.id = id, .prop = prop, .mode = mode, .min = min, .max = max};
}

// Opacity starts at 0.8 rather than 1, so that multiplying, replacing and clamping give different
// results in the cases below.
QuadMappingPtr layerWith(std::vector<Modulation> modulations) {
    return colourLayer("a")->copyWith({.opacity = 0.8, .modulations = std::move(modulations)});
}

// Plants the values as they are, out of range or not a number included, so the cases can show how
// applying copes with them. A repeated id would keep its last value.
ModulationEnvelopes envelopes(std::initializer_list<std::pair<QString, double>> values) {
    QHash<QString, double> map;
    for (const auto& [id, value] : values) map.insert(id, value);
    return ModulationEnvelopes(map);
}

// Gives the same reading to whichever modulation asks. The optional is always filled here, so no
// envelope is dropped for want of a signal.
ModulationEnvelopes::SignalLookup constant(AudioSignals reading) {
    return [reading](const Modulation&) { return std::optional<AudioSignals>(reading); };
}

}  // namespace

// The applied amount is min + envelope * (max - min), with the envelope held to 0..1. Scale: 1 +
// 0.5 * 0.2 = 1.1. Opacity is the exception to plain setting, as set multiplies it: 0.8 * 0.25 =
// 0.2, while add gives 0.8 + 0.5 = 1.3, clamped to 1. In the overflow case the second add would
// reach infinity, so the running value stays at 1e308.
TEST(Modulation, AppliedInListOrderOnTheRunningValue) {
    const AnimProp& x = AnimProp::contentX();
    const struct {
        const char* what;
        std::vector<Modulation> modulations;
        ModulationEnvelopes envelopes;
        const AnimProp& prop;
        double expected;
    } cases[] = {
        {"add to scale", {modulation("m", AnimProp::contentScale(), ModulationMode::add, 0, 0.2)}, envelopes({{"m", 0.5}}),
         AnimProp::contentScale(), 1.1},
        {"set multiplies opacity", {modulation("m", AnimProp::opacity(), ModulationMode::set, 0, 1)},
         envelopes({{"m", 0.25}}), AnimProp::opacity(), 0.2},
        {"add clamps opacity", {modulation("m", AnimProp::opacity(), ModulationMode::add, 0.5, 0.5)},
         envelopes({{"m", 0.3}}), AnimProp::opacity(), 1.0},
        {"later set wins",
         {modulation("m1", x, ModulationMode::set, 0, 1), modulation("m2", x, ModulationMode::set, 0, 2)},
         envelopes({{"m1", 0.5}, {"m2", 0.5}}), x, 1.0},
        {"adds accumulate",
         {modulation("m1", x, ModulationMode::add, 0, 1), modulation("m2", x, ModulationMode::add, 0, 2)},
         envelopes({{"m1", 0.5}, {"m2", 0.5}}), x, 1.5},
        {"downward range at 0", {modulation("m", x, ModulationMode::set, 1, 0)}, envelopes({{"m", 0}}), x, 1.0},
        {"downward range at 1", {modulation("m", x, ModulationMode::set, 1, 0)}, envelopes({{"m", 1}}), x, 0.0},
        {"envelope above 1 acts as 1", {modulation("m", x, ModulationMode::set, 0, 2)}, envelopes({{"m", 1.4}}), x, 2.0},
        {"envelope not a number acts as 0",
         {modulation("m", x, ModulationMode::set, 3, 2)},
         envelopes({{"m", std::numeric_limits<double>::quiet_NaN()}}), x, 3.0},
        {"vertex y", {modulation("m", AnimProp::vertexY(2), ModulationMode::add, 0, 0.1)}, envelopes({{"m", 1}}),
         AnimProp::vertexY(2), 0.9},
        {"an overflow is passed over",
         {modulation("m1", x, ModulationMode::add, 0, 1e308), modulation("m2", x, ModulationMode::add, 0, 1e308)},
         envelopes({{"m1", 1}, {"m2", 1}}), x, 1e308},
    };
    // Each case starts from a fresh layer, and the result is read through baseValue, the same
    // property access for plain, effect-free and vertex properties.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(layerWith(c.modulations)->withModulations(c.envelopes)->baseValue(c.prop), c.expected);
    }
}

// Four reasons not to act: switched off, a vertex index the four-cornered shape lacks, an effect
// the layer does not have, and no envelope value. The first three are given an envelope of 1, so a
// missing value cannot be what stops them.
TEST(Modulation, ThoseThatCannotActLeaveTheLayer) {
    const Modulation disabled = modulation("off", AnimProp::contentX(), ModulationMode::set, 0, 1).copyWith({.enabled = false});
    const Modulation noVertex = modulation("v5", AnimProp::vertexX(5), ModulationMode::set, 0, 1);
    const Modulation noEffect = modulation("glow", AnimProp::glowRadius(), ModulationMode::set, 0, 1);
    const Modulation noEnvelope = modulation("none", AnimProp::contentX(), ModulationMode::set, 0, 1);
    const QuadMappingPtr layer = layerWith({disabled, noVertex, noEffect, noEnvelope});
    const QuadMappingPtr result = layer->withModulations(envelopes({{"off", 1}, {"v5", 1}, {"glow", 1}}));
    EXPECT_EQ(result->content.offset, layer->content.offset);
    // Compares the shape pointers: an unusable vertex modulation must not even cause a rebuilt
    // shape.
    EXPECT_EQ(result->shape, layer->shape);
    // Modulating the glow radius must not create a glow.
    EXPECT_FALSE(result->effects.glow.has_value());
}

TEST(Modulation, SceneWithoutModulationsIsTheSameObject) {
    const ScenePtr plain = sceneWith({colourLayer("a"), colourLayer("b")});
    // Pointer equality: with nothing to modulate, the scene is handed back instead of copied, even
    // though an envelope value is present.
    EXPECT_EQ(plain->withModulations(envelopes({{"m", 1}})), plain);

    const Modulation m1 = modulation("b.mod1", AnimProp::opacity(), ModulationMode::set, 0, 0.5);
    const Modulation m2 = modulation("b.mod2", AnimProp::contentY(), ModulationMode::add, 0, 1);
    const Modulation m3 = modulation("c.mod1", AnimProp::contentY(), ModulationMode::add, 0, 1);
    const QuadMappingPtr a = colourLayer("a");
    const ScenePtr scene = sceneWith({a, colourLayer("b")->copyWith({.modulations = std::vector{m1, m2}}),
                                      colourLayer("c")->copyWith({.modulations = std::vector{m3}})});
    // The scene lists modulations by layer order first, then by their order within the layer.
    std::vector<QString> ids;
    for (const Modulation& m : scene->modulations()) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<QString>{"b.mod1", "b.mod2", "c.mod1"}));
    const ScenePtr applied = scene->withModulations(envelopes({{"b.mod1", 1}}));
    EXPECT_NE(applied, scene);
    // A layer without modulations is shared with the source scene, not copied.
    EXPECT_EQ(applied->mappings[0], a);
    // Set on opacity multiplies: 1.0 * (0 + 1 * 0.5) = 0.5. The source scene keeps 1.0, as the
    // next line checks.
    EXPECT_DOUBLE_EQ(applied->mappings[1]->opacity, 0.5);
    EXPECT_DOUBLE_EQ(scene->mappings[1]->opacity, 1.0);
}

// The envelope closes the gap to the band by the share 1 - exp(-dt / time), using the attack time
// when rising and the release time when falling. Rising from 0 to 1 for 10 ms with a 10 ms attack
// gives 1 - 1/e, about 0.632; falling from 1 to 0 for 250 ms with a 250 ms release leaves 1/e,
// about 0.368. A time of 0 jumps straight to the target, which avoids dividing by zero.
TEST(ModulationEnvelopes, StepsTowardTheBandWithAttackAndRelease) {
    const Modulation fast{.id = "m", .source = AudioSource::bass, .prop = AnimProp::opacity(), .attackMs = 10, .releaseMs = 250};
    const struct {
        const char* what;
        Modulation modulation;
        double start;
        double band;
        double dt;
        double expected;
    } cases[] = {
        {"attack", fast, 0, 1, 10, 1 - std::exp(-1.0)},
        {"release", fast, 1, 0, 250, std::exp(-1.0)},
        {"no attack time jumps", fast.copyWith({.attackMs = 0}), 0, 1, 10, 1},
        {"band above 1 is 1", fast.copyWith({.attackMs = 0}), 0, 7, 10, 1},
        {"band not a number is silence", fast.copyWith({.releaseMs = 0}), 0.5, std::nan(""), 10, 0},
        {"no time keeps the value", fast, 0.5, 1, 0, 0.5},
        {"a broken clock keeps the value", fast, 0.5, 1, -std::numeric_limits<double>::infinity(), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Planting the start value lets one step be checked without running earlier ones.
        ModulationEnvelopes live = envelopes({{"m", c.start}});
        live.stepSources({c.modulation}, constant(AudioSignals{.bass = c.band}), c.dt);
        EXPECT_NEAR(live["m"], c.expected, 1e-12);
    }
}

// Stepping also prunes: an envelope survives only if its modulation is in the given list and the
// lookup returns a signal for it. Here the lookup refuses modulations with a track, and "gone" is
// in no list.
TEST(ModulationEnvelopes, OnlyModulationsWithCurrentSignalsKeepAnEnvelope) {
    const Modulation heard{.id = "heard", .prop = AnimProp::opacity()};
    const Modulation silent{.id = "silent", .prop = AnimProp::opacity(), .track = QStringLiteral("t")};
    ModulationEnvelopes live = envelopes({{"heard", 0.5}, {"silent", 0.5}, {"gone", 0.5}});
    live.stepSources({heard, silent}, [](const Modulation& m) {
        return m.track ? std::nullopt : std::optional<AudioSignals>(AudioSignals{.level = 0.5});
    }, 16);
    EXPECT_TRUE(live.contains("heard"));
    EXPECT_FALSE(live.contains("silent"));
    EXPECT_FALSE(live.contains("gone"));
    // Reading an id without an envelope gives 0, so callers need no check first.
    EXPECT_EQ(live["silent"], 0);

    // Merging returns a new set in which the given values win over the live ones. The live value
    // is still exactly 0.5 afterwards, because the earlier step had a band equal to its start.
    const ModulationEnvelopes merged = live.merged({{"heard", 0.9}, {"file", 0.1}});
    EXPECT_EQ(merged["heard"], 0.9);
    EXPECT_EQ(merged["file"], 0.1);
    EXPECT_EQ(live["heard"], 0.5);
    live.reset();
    EXPECT_TRUE(live.isEmpty());
}
