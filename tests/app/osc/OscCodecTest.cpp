/*
 * Feeds hand-built datagrams to `OscCodec::decode` and checks the messages that come out, then
 * checks how their arguments read as numbers and print as text. The builders stack: padded strings
 * and big-endian integers make a message, and messages with their sizes make a bundle. Since they
 * return plain bytes, a test damages a datagram by cutting it short or by appending to it. A bad
 * datagram is expected to give fewer messages or none, so the tests compare what was kept.
 */
#include "osc/OscCodec.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace brivon {
namespace {

// Builders for raw OSC bytes.
QByteArray oscString(const QByteArray& text) {
    QByteArray bytes = text;
    // The NUL goes in before the padding, so text whose length is already a multiple of four grows
    // by four: "/one" takes 8 bytes, "/ab" takes 4.
    bytes.append('\0');
    while (bytes.size() % 4) bytes.append('\0');
    return bytes;
}
QByteArray int32(qint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}
QByteArray int64(qint64 value) {
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}
// Tags left out are a null array and add no tag string at all, which is not the same as an empty
// one. `args` is appended as it is, so the caller pads it.
QByteArray message(const QByteArray& address, const QByteArray& tags = {}, const QByteArray& args = {}) {
    return oscString(address) + (tags.isNull() ? QByteArray() : oscString(tags)) + args;
}
// The header is 16 bytes, the padded name and a time tag of 1, and each element adds 4 bytes of
// size before its own. A bundle holding just "/one" is 16 + 4 + 8 = 28 bytes.
QByteArray bundle(const std::vector<QByteArray>& elements) {
    QByteArray bytes = oscString("#bundle") + int64(1);
    for (const QByteArray& element : elements) bytes += int32(qint32(element.size())) + element;
    return bytes;
}

TEST(OscCodecTest, ReadsEveryTag) {
    const QByteArray blob("\x01\x02\x03", 3);
    const QByteArray args = int32(-7) + int32(qint32(std::bit_cast<quint32>(0.5f))) + int64(1LL << 40) +
                            int64(qint64(std::bit_cast<quint64>(2.25))) + oscString("olá") + oscString("sym") +
                            int32(3) + blob + QByteArray(1, '\0');
    const auto messages = OscCodec::decode(message("/a/b", ",ifhdsSbTFNI", args));
    ASSERT_EQ(messages.size(), 1u);
    const OscMessage& m = messages[0];
    EXPECT_EQ(m.address, "/a/b");
    ASSERT_EQ(m.args.size(), 11u);
    // Both integer widths arrive as 64-bit integers and both real widths as `double`. `std::get`
    // throws if the argument holds another type, which fails the test.
    EXPECT_EQ(std::get<std::int64_t>(m.args[0]), -7);
    EXPECT_EQ(std::get<double>(m.args[1]), 0.5);
    EXPECT_EQ(std::get<std::int64_t>(m.args[2]), 1LL << 40);
    EXPECT_EQ(std::get<double>(m.args[3]), 2.25);
    EXPECT_EQ(std::get<QString>(m.args[4]), QString::fromUtf8("olá"));
    EXPECT_EQ(std::get<QString>(m.args[5]), "sym");
    EXPECT_EQ(std::get<QByteArray>(m.args[6]), blob);
    EXPECT_TRUE(std::get<bool>(m.args[7]));
    EXPECT_FALSE(std::get<bool>(m.args[8]));
    EXPECT_TRUE(std::holds_alternative<OscMessage::None>(m.args[9]));
    EXPECT_TRUE(std::isinf(std::get<double>(m.args[10])));
    EXPECT_EQ(m.text(), QString::fromUtf8("/a/b -7 0.5 1099511627776 2.25 olá sym <3 bytes> true false null inf"));
}

TEST(OscCodecTest, DropRules) {
    struct Case {
        const char* name;
        QByteArray datagram;
        std::vector<std::string> texts;
    };
    // An empty list means the datagram gives no message. A missing integer drops the whole
    // message, while an unknown tag ends the reading and keeps the arguments before it. In a
    // bundle, a bad element size ends the reading but keeps the earlier elements: 400 is claimed
    // where only 8 bytes follow. Literals with a NUL inside need their explicit length, or they
    // would be cut there.
    const std::vector<Case> cases = {
        {"three bytes", QByteArray("/ab", 3), {}},
        {"no slash", message("brivon/play"), {}},
        {"address without NUL", QByteArray("/brivon/play"), {}},
        {"no tag string", message("/x"), {"/x"}},
        {"unterminated tag string", QByteArray("/x\0\0,iii", 8), {"/x"}},
        {"unknown tag keeps what was read", message("/x", ",iq", int32(5)), {"/x 5"}},
        {"second integer missing", message("/x", ",ii", int32(5)), {}},
        {"truncated blob", message("/x", ",b", int32(8) + "abcd"), {}},
        {"negative blob size", message("/x", ",b", int32(-1)), {}},
        {"unterminated string is empty", message("/x", ",s") + "abcd", {"/x"}},
        {"malformed UTF-8 is replaced", message("/x", ",s", oscString("a\xff")), {"/x a\xef\xbf\xbd"}},
        {"bundle in bundle, in order", bundle({bundle({message("/one"), message("/two")}), message("/three")}),
         {"/one", "/two", "/three"}},
        {"bundle element past the end", bundle({message("/one")}) + int32(400) + message("/two"), {"/one"}},
        {"negative element size", bundle({message("/one")}) + int32(-4) + message("/two"), {"/one"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const OscMessage& m : OscCodec::decode(c.datagram)) texts.push_back(m.text().toStdString());
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST(OscCodecTest, BundlesNestedDeeperThanEightAreDropped) {
    // `depth` counts the bundles around the message. Each one adds 20 bytes, so even 200 levels
    // make only 8 + 200 * 20 = 4008 bytes.
    auto nested = [](int depth) {
        QByteArray element = message("/deep");
        for (int i = 0; i < depth; ++i) element = bundle({element});
        return element;
    };
    // The limit itself still passes and one level more does not, which pins the boundary from both
    // sides.
    EXPECT_EQ(OscCodec::decode(nested(OscCodec::maxBundleDepth)).size(), 1u);
    EXPECT_TRUE(OscCodec::decode(nested(OscCodec::maxBundleDepth + 1)).empty());
    // Deep enough to exhaust a stack if nesting were unbounded.
    EXPECT_TRUE(OscCodec::decode(nested(200)).empty());
}

TEST(OscCodecTest, NumberAt) {
    const OscMessage m{.address = "/x",
                       .args = {std::int64_t(3), 0.25, true, false, QString(" 12.5 "), QString("abc"), OscMessage::None{},
                                QByteArray("z")}};
    EXPECT_EQ(m.numberAt(0), 3.0);
    EXPECT_EQ(m.numberAt(1), 0.25);
    EXPECT_EQ(m.numberAt(2), 1.0);
    EXPECT_EQ(m.numberAt(3), 0.0);
    // Text counts as a number when it parses, with the spaces around it ignored.
    EXPECT_EQ(m.numberAt(4), 12.5);
    EXPECT_EQ(m.numberAt(5), std::nullopt);
    EXPECT_EQ(m.numberAt(6), std::nullopt);
    EXPECT_EQ(m.numberAt(7), std::nullopt);
    // There are eight arguments, so index 8 is the first past the end; it gives no value, like an
    // argument that is not a number.
    EXPECT_EQ(m.numberAt(8), std::nullopt);
}

TEST(OscCodecTest, RealsPrintInTheShortestFormThatReadsBack) {
    struct Row {
        double value;
        const char* text;
    };
    // Float rows are widened to `double` before printing. 0.9f becomes 0.89999997615814209, yet
    // prints as "0.9", because that is enough to find the same float again.
    const std::vector<Row> rows = {
        {0.9f, "0.9"},
        {0.1f, "0.1"},
        {0.89999997615814209, "0.9"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {-0.0f, "-0"},
        {16777216.0f, "16777216"},
        {3.4028235e38f, "3.4028235e+38"},
        {1e-45f, "1e-45"},
        {0.3, "0.3"},  // a 64-bit real that no float holds keeps its own shortest form
        {0.1 + 0.2, "0.30000000000000004"},
        {1e300, "1e+300"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const Row& row : rows) EXPECT_EQ(OscMessage::argText(row.value), QString(row.text)) << row.text;

    // Across the float range, by bit pattern: every text reads back to the very same float.
    for (std::uint64_t bits = 1; bits < 0x7F800000u; bits += 104729) {
        // The loop covers about 20,400 positive floats, from the smallest subnormal to just below
        // infinity, whose pattern is 0x7F800000.
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const QString text = OscMessage::argText(static_cast<double>(value));
        // Compares bit patterns, so a neighbouring float does not pass as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(text.toFloat()), bits) << text.toStdString();
        // Nine digits, a point and an exponent like "e-45" make 14 characters, so the limit
        // catches a value printed with the digits of a `double`.
        EXPECT_LE(text.size(), 15) << text.toStdString();
    }
}

}  // namespace
}  // namespace brivon
