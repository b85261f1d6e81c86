/*
 * Pins down how keyframe lists are read and edited, and how animatable properties are found by
 * name. A list is a plain vector that mixes properties: animatedValue reads one property out of
 * it, while setKeyframe and removeKeyframesAt hand back a new list. Reading goes by exact times,
 * whereas editing and listing treat times up to 20 ms apart as the same. The last two tests cover
 * AnimProp, whose name is its identity both in comparisons and in a hash set.
 */
#include "ModelTestSupport.h"

#include "model/AnimProp.h"
#include "model/Keyframe.h"

#include <unordered_set>

using namespace brivon;
using namespace std::chrono_literals;

namespace {

Keyframe key(const AnimProp& prop, Duration time, double value, Interpolation easing = Interpolation::linear) {
    return Keyframe{.prop = prop, .time = time, .value = value, .easing = easing};
}

const AnimProp& opacity() {
    return AnimProp::opacity();
}

}  // namespace

// The quarter points give the curves away: easeIn is t², so 0.25 gives 0.0625; easeOut is 1 − (1 −
// t)², so 0.25 gives 0.4375; easeInOut is 2t² up to the middle and mirrored after it.
TEST(Keyframes, EasingsShapeTheSpanFromTheEarlierKeyframe) {
    struct Case {
        Interpolation easing;
        double at250, at500, at750;
    };
    const Case cases[] = {
        {Interpolation::linear, 0.25, 0.5, 0.75},
        {Interpolation::easeIn, 0.0625, 0.25, 0.5625},
        {Interpolation::easeOut, 0.4375, 0.75, 0.9375},
        {Interpolation::easeInOut, 0.125, 0.5, 0.875},
        {Interpolation::hold, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The later keyframe's easing has no say in the span.
        const std::vector<Keyframe> list = {key(opacity(), 0ms, 0, c.easing), key(opacity(), 1s, 1, Interpolation::hold)};
        const std::string name = interpolationName(c.easing).toStdString();
        EXPECT_DOUBLE_EQ(*animatedValue(list, opacity(), 250ms), c.at250) << name;
        EXPECT_DOUBLE_EQ(*animatedValue(list, opacity(), 500ms), c.at500) << name;
        EXPECT_DOUBLE_EQ(*animatedValue(list, opacity(), 750ms), c.at750) << name;
        EXPECT_DOUBLE_EQ(*animatedValue(list, opacity(), 0ms), 0) << name;
        // At the later keyframe's own time its value counts, so even hold reads 1 here.
        EXPECT_DOUBLE_EQ(*animatedValue(list, opacity(), 1s), 1) << name;
        // One microsecond before the end the span still applies: hold has not jumped yet, and the
        // 20 ms tolerance of editing must not leak into reading.
        EXPECT_DOUBLE_EQ(*animatedValue(list, opacity(), 999999us), c.easing == Interpolation::hold ? 0 : ease(c.easing, 0.999999))
            << name;
    }
}

TEST(Keyframes, ValueOutsideAndBetweenKeyframes) {
    const std::vector<Keyframe> single = {key(opacity(), 2s, 0.4)};
    // A single keyframe gives its value before, at and after its time.
    for (Duration t : {Duration(0), Duration(2s), Duration(9s)}) EXPECT_DOUBLE_EQ(*animatedValue(single, opacity(), t), 0.4);
    // A property without keyframes gives an empty optional rather than 0, though the list itself
    // is not empty.
    EXPECT_FALSE(animatedValue(single, AnimProp::contentX(), 2s).has_value());

    // Equal times: before them the earlier entry is the target, at them the later entry holds.
    const std::vector<Keyframe> twins = {key(opacity(), 0s, 0), key(opacity(), 1s, 1), key(opacity(), 1s, 3),
                                         key(AnimProp::contentX(), 500ms, 9)};
    // Halfway from 0 to the first twin's 1; aiming at the second twin's 3 would give 1.5.
    EXPECT_DOUBLE_EQ(*animatedValue(twins, opacity(), 500ms), 0.5);
    EXPECT_DOUBLE_EQ(*animatedValue(twins, opacity(), 1s), 3);
    EXPECT_DOUBLE_EQ(*animatedValue(twins, opacity(), 2s), 3);
}

TEST(Keyframes, SettingWithinTwentyMillisecondsReplacesTheValue) {
    const std::vector<Keyframe> list = {key(opacity(), 1020ms, 0.2, Interpolation::easeIn),
                                        key(AnimProp::contentX(), 1000ms, 5)};

    // 1000 ms is exactly 20 ms from the opacity keyframe, so the limit is inclusive. Only the
    // value changes: the time stays 1020 ms and the easing stays easeIn. The contentX entry at
    // exactly 1000 ms belongs to another property and is left alone, and it now comes first, in
    // time order.
    const std::vector<Keyframe> replaced = setKeyframe(list, opacity(), 1000ms, 0.7);
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0].prop, AnimProp::contentX());
    EXPECT_DOUBLE_EQ(replaced[0].value, 5);
    EXPECT_EQ(replaced[1].time, 1020ms);
    EXPECT_DOUBLE_EQ(replaced[1].value, 0.7);
    EXPECT_EQ(replaced[1].easing, Interpolation::easeIn);

    // 21 ms away is outside the window, so a third keyframe appears, with linear easing rather
    // than its neighbour's easeIn.
    const std::vector<Keyframe> added = setKeyframe(list, opacity(), 1041ms, 0.7);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[2].time, 1041ms);
    EXPECT_EQ(added[2].easing, Interpolation::linear);

    // Several within the window: the first one's time and easing survive, the others go.
    const std::vector<Keyframe> crowded = {key(opacity(), 990ms, 1, Interpolation::hold), key(opacity(), 1010ms, 2),
                                           key(opacity(), 0ms, 0)};
    const std::vector<Keyframe> merged = setKeyframe(crowded, opacity(), 1s, 5);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].time, 0ms);
    EXPECT_EQ(merged[1].time, 990ms);
    EXPECT_EQ(merged[1].easing, Interpolation::hold);
    EXPECT_DOUBLE_EQ(merged[1].value, 5);
}

TEST(Keyframes, RemovingAndListingTimes) {
    const std::vector<Keyframe> list = {key(opacity(), 0ms, 0), key(AnimProp::contentX(), 15ms, 1), key(opacity(), 30ms, 2),
                                        key(AnimProp::contentX(), 1s, 3)};
    EXPECT_EQ(removeKeyframesAt(list, 10ms).size(), 1u);  // 0, 15 and 30 ms all lie within 20 ms of 10 ms
    // With a property given, contentX at 15 ms survives although it lies within the window.
    const std::vector<Keyframe> onlyOpacity = removeKeyframesAt(list, 10ms, opacity());
    ASSERT_EQ(onlyOpacity.size(), 2u);
    EXPECT_EQ(onlyOpacity[0].prop, AnimProp::contentX());

    // Each time is measured against the last one listed: 15 ms merges into 0 ms, but 30 ms is
    // kept, being 30 ms from 0 even though it is only 15 ms from the dropped entry.
    EXPECT_EQ(keyframeTimes(list), (std::vector<Duration>{0ms, 30ms, 1s}));
    EXPECT_TRUE(keyframeTimes({}).empty());
    EXPECT_TRUE(sameTime(1s, 1020ms));
    EXPECT_FALSE(sameTime(1s, 1020001us));
    EXPECT_TRUE(sameTime(1020ms, 1s));
}

TEST(AnimProp, ByNameReadsNamedAndVertexProperties) {
    struct Case {
        const char* name;
        bool found;
        int vertex;
        bool x;
    };
    const Case cases[] = {
        {"opacity", true, -1, false}, {"bevelDepth", true, -1, false}, {"c12x", true, 12, true},
        {"c0y", true, 0, false},      {"c3z", false, 0, false},        {"opacity ", false, 0, false},
        {"Opacity", false, 0, false}, {"c", false, 0, false},          {"cx", false, 0, false},
        {"c1", false, 0, false},      {"c-1x", false, 0, false},       {"c1.5x", false, 0, false},
        {"xc1x", false, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<AnimProp> prop = AnimProp::byName(QString::fromLatin1(c.name));
        ASSERT_EQ(prop.has_value(), c.found) << c.name;
        // Rows that are not found end here, so their vertex and x columns are placeholders.
        if (!prop) continue;
        EXPECT_EQ(prop->name(), QString::fromLatin1(c.name));
        EXPECT_EQ(prop->vertexIndex(), c.vertex) << c.name;
        // The axis is only asked of vertex properties; for named ones the x column is not
        // compared.
        if (prop->isVertex()) {
            EXPECT_EQ(prop->isX(), c.x) << c.name;
        }
    }
    EXPECT_EQ(AnimProp::vertexX(3), *AnimProp::byName(QStringLiteral("c3x")));
    EXPECT_EQ(AnimProp::byName(QStringLiteral("shadowBlur"))->field(), AnimProp::Field::shadowBlur);
    // Adding or removing a named property means changing this count.
    EXPECT_EQ(AnimProp::named().size(), 11u);
    // A huge index still reads, as a vertex no shape has.
    EXPECT_GT(AnimProp::byName(QStringLiteral("c99999999999x"))->vertexIndex(), 1000000);
}

TEST(AnimProp, EqualByNameAndUsableAsKey) {
    // "c01x" names index 1 too, but it is another name.
    EXPECT_FALSE(*AnimProp::byName(QStringLiteral("c01x")) == AnimProp::vertexX(1));
    EXPECT_FALSE(AnimProp::vertexX(1) == AnimProp::vertexY(1));
    // The keys come from the factories and the lookups from byName, so both routes must give equal
    // hashes as well as equal values.
    std::unordered_set<AnimProp> keys = {AnimProp::vertexX(2), AnimProp::opacity()};
    EXPECT_TRUE(keys.contains(*AnimProp::byName(QStringLiteral("c2x"))));
    EXPECT_TRUE(keys.contains(*AnimProp::byName(QStringLiteral("opacity"))));
    EXPECT_FALSE(keys.contains(AnimProp::vertexY(2)));
}
