/*
 * Pins down the value type that channels carry: when two values are equal, what the typed readers
 * give for a value of another type, and what a detached copy owns. The first two tests walk tables
 * whose rows are named or printed when a check fails. The last one builds values over raw buffers
 * and overwrites these to see who still points at them.
 */
#include "ChannelPrinting.h"

#include "uiengine/ChannelValue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brivon::ui {
namespace {

using List = ChannelValue::List;
using Map = ChannelValue::Map;

TEST(ChannelValueTest, EqualityComparesTypesAndContents) {
    struct Case {
        const char* name;
        ChannelValue a;
        ChannelValue b;
        bool equal;
    };
    // The type counts before the number: 1 and 1.0 differ, and so do true and 1. Maps ignore the
    // order of insertion, lists do not. The bytes "\0\1" need their explicit length of 2, or they
    // would end at the leading zero.
    const Case cases[] = {
        {"integer and double of the same number", 1, 1.0, false},
        {"true and 1", true, 1, false},
        {"text and bytes of the same characters", "abc", QByteArray("abc"), false},
        {"null and an empty map", nullptr, Map{}, false},
        {"an empty list and an empty map", List{}, Map{}, false},
        {"maps built in another order", Map{{"a", 1}, {"b", List{2, "x"}}}, Map{{"b", List{2, "x"}}, {"a", 1}}, true},
        {"lists in another order", List{1, 2}, List{2, 1}, false},
        {"a difference deep inside", Map{{"m", List{Map{{"k", 1.5}}}}}, Map{{"m", List{Map{{"k", 2.5}}}}}, false},
        {"64-bit integers", std::int64_t{1} << 40, (std::int64_t{1} << 40) + 1, false},
        {"same nested value", List{nullptr, true, 7, 0.5, "é", QByteArray("\0\1", 2)},
         List{nullptr, true, 7, 0.5, "é", QByteArray("\0\1", 2)}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

TEST(ChannelValueTest, AValueOfAnotherTypeCountsAsAbsent) {
    struct Case {
        ChannelValue value;
        std::optional<bool> asBool;
        std::optional<std::int64_t> asInt;
        std::optional<double> asDouble;
        std::optional<QString> asString;
    };
    // Numbers widen one way: 42 reads as 42 and as 42.0, but 2.0 does not read as an integer. The
    // text "42" is not parsed.
    const Case cases[] = {
        {nullptr, {}, {}, {}, {}},
        {false, false, {}, {}, {}},
        {42, {}, 42, 42.0, {}},
        {2.0, {}, {}, 2.0, {}},
        {"42", {}, {}, {}, QStringLiteral("42")},
        {QByteArray("42"), {}, {}, {}, {}},
        {List{1}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.value));
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asString(), c.asString);
        // Looking up a key in something that is not a map gives null instead of failing, so a
        // reader can chain lookups without checking types first.
        EXPECT_TRUE(c.value.value("k").isNull());
        EXPECT_TRUE(c.value.map().empty());
    }

    const ChannelValue args = Map{{"outputId", "out-2"}, {"width", 1920}, {"displayId", 7}};
    EXPECT_EQ(args.value("outputId").asString(), QStringLiteral("out-2"));
    EXPECT_EQ(args.value("width").asDouble(), 1920.0);
    EXPECT_EQ(args.value("displayId").asString(), std::nullopt);
    EXPECT_TRUE(args.value("missing").isNull());
    EXPECT_FALSE(args.contains("missing"));
}

TEST(ChannelValueTest, ADetachedCopyKeepsNothingOfTheSendersBuffers) {
    char bytes[] = "pixels";
    QChar letters[] = {u'o', u'u', u't'};
    // fromRawData wraps the arrays without copying, so the overwriting below reaches this value
    // but must not reach the copy.
    const ChannelValue original =
        List{Map{{"data", QByteArray::fromRawData(bytes, 6)}, {"id", QString::fromRawData(letters, 3)}}};

    const ChannelValue copy = original.detached();
    std::memcpy(bytes, "XXXXXX", 6);
    letters[0] = u'X';

    const ChannelValue expected = List{Map{{"data", QByteArray("pixels")}, {"id", "out"}}};
    EXPECT_EQ(copy, expected);
    // Shows that the original really shared the arrays; had the list copied them on construction,
    // the check above would prove nothing about detached().
    EXPECT_NE(original, expected);
}

}  // namespace
}  // namespace brivon::ui
