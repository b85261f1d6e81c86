// The wire format's pure parts: messages, roles, request heads, shown names, the pairing guard,
// remembered records.
#include "net/HttpRequestHead.h"
#include "net/KnownStation.h"
#include "net/NetMsg.h"
#include "net/PairingGuard.h"
#include "net/PeerRole.h"
#include "net/ShownName.h"

#include <gtest/gtest.h>

using namespace brivon;

TEST(NetMsg, WritesTheTypeFirstAndTheFieldsInTheirOrder) {
    // The state travels as a string that itself holds JSON, so its quotes arrive escaped instead
    // of as a nested object.
    EXPECT_EQ(NetMsg::encode("state", Json{{"outputId", "out-1"}, {"state", "{\"a\":1}"}}),
              R"({"t":"state","outputId":"out-1","state":"{\"a\":1}"})");
    EXPECT_EQ(NetMsg::encode("hello", Json{{"role", "master"}, {"name", "Mesa"}, {"code", "1234"}, {"ver", 1}}),
              R"({"t":"hello","role":"master","name":"Mesa","code":"1234","ver":1})");
    EXPECT_EQ(NetMsg::encode("pong"), R"({"t":"pong"})");
}

// The root has to be an object, even an empty one. Valid JSON of another kind, a bare word, empty
// text and a message cut short all decode to nothing.
TEST(NetMsg, DecodesOnlyJsonObjects) {
    struct Case {
        const char* text;
        bool decoded;
    };
    for (const Case& c : {Case{R"({"t":"ping"})", true}, Case{"{}", true}, Case{"[1,2]", false},
                          Case{"\"ping\"", false}, Case{"ping", false}, Case{"", false}, Case{R"({"t":)", false}})
        EXPECT_EQ(NetMsg::decode(QString::fromUtf8(c.text)).has_value(), c.decoded) << c.text;
}

TEST(NetMsg, MistypedFieldsCountAsAbsent) {
    const Json message = *NetMsg::decode(R"({"t":7,"name":["x"],"code":"12","ver":"1","w":640})");
    // A type that is no string reads as empty text, while text() and number() answer nullopt.
    // Nothing is converted: ver written as "1" is not a number.
    EXPECT_EQ(NetMsg::typeOf(message), "");
    EXPECT_EQ(NetMsg::text(message, "name"), std::nullopt);
    EXPECT_EQ(NetMsg::text(message, "code"), "12");
    EXPECT_EQ(NetMsg::number(message, "ver"), std::nullopt);
    EXPECT_EQ(NetMsg::number(message, "w"), 640.0);
}

TEST(PeerRole, ParsesNamesAndFallsBackToControl) {
    EXPECT_EQ(parsePeerRole("control"), PeerRole::control);
    EXPECT_EQ(parsePeerRole("camera"), PeerRole::camera);
    EXPECT_EQ(parsePeerRole("master"), PeerRole::master);
    // Matching is case-sensitive, so a near miss such as "Master" gets control and not the master
    // role.
    EXPECT_EQ(parsePeerRole("Master"), PeerRole::control);
    EXPECT_EQ(parsePeerRole(""), PeerRole::control);
    EXPECT_EQ(peerRoleName(PeerRole::master), "master");
}

TEST(HttpRequestHead, ReadsMethodPathAssetPathAndUpgrade) {
    // The query has to be split at & before the percent codes are decoded: %26 then stays in the
    // path as a plain &, while the real & ends it ahead of x=1.
    const auto head =
        HttpRequestHead::parse("GET /asset?path=projects%2Fa%20b%2Bc%26d.mp4&x=1 HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->path, "/asset");
    EXPECT_EQ(head->assetPath, "projects/a b+c&d.mp4");
    EXPECT_FALSE(head->wantsWebSocket);

    // Header names and the upgrade value match in any case, and spaces around the value are
    // ignored.
    const auto upgrade =
        HttpRequestHead::parse("GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nupgrade:  WebSocket \r\n\r\n");
    ASSERT_TRUE(upgrade);
    EXPECT_TRUE(upgrade->wantsWebSocket);

    // A request line without a target is refused, and so is one whose target is a full URL instead
    // of a path.
    EXPECT_FALSE(HttpRequestHead::parse("GET\r\n\r\n"));
    EXPECT_FALSE(HttpRequestHead::parse("GET http://other/ws HTTP/1.1\r\n\r\n"));
    // Without the blank line the head is not complete and has no length. With it the length
    // includes the blank line but not the body: 14 characters plus two line ends of 2 make 18.
    EXPECT_EQ(HttpRequestHead::headLength("GET / HTTP/1.1\r\nA: b\r\n"), std::nullopt);
    EXPECT_EQ(HttpRequestHead::headLength("GET / HTTP/1.1\r\n\r\nbody"), 18);
}

TEST(ShownName, DropsControlCharactersAndCutsAt64) {
    // Only the escape character itself is dropped, so the "[31m" after it stays as ordinary text.
    // The right-to-left override U+202E goes as well.
    EXPECT_EQ(shownName(QStringLiteral("Palco\n\x1b[31mA\u202E")), "Palco[31mA");
    EXPECT_EQ(shownName(QString(100, u'x')).size(), 64);
    // A cut never leaves half of a character drawn from two code units.
    const QString emoji = QString(63, u'a') + QString::fromUtf8("😀");
    // 63 letters and the emoji's two units make 65; a plain cut at 64 would split the pair, so the
    // whole emoji goes and 63 remain.
    EXPECT_EQ(shownName(emoji), QString(63, u'a'));
}

TEST(PairingGuard, DelaysFromTheFourthFailureAndLocksOutAfterTwentyInTheWindow) {
    qint64 now = 1'000'000;
    StationTimings timings;
    timings.clock = [&now] { return now; };
    PairingGuard guard(timings);
    const QString address = "10.0.0.9";

    std::vector<qint64> delays;
    // The delay is read before the failure is recorded, so entry n is the wait after n failures.
    // It starts at 1000 ms after three and doubles: eight give 32000, and nine would give 64000
    // but are capped at 60000. The second that passes between tries does not shorten the wait.
    for (int i = 0; i < 12; ++i) {
        delays.push_back(guard.delayFor(address));
        guard.recordFailure(address);
        now += 1000;
    }
    EXPECT_EQ(delays, (std::vector<qint64>{0, 0, 0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    EXPECT_EQ(guard.delayFor("10.0.0.10"), 0) << "counted per address";

    guard.recordSuccess(address);
    EXPECT_EQ(guard.delayFor(address), 0) << "a right code forgets the failures";

    // The count starts from zero here because the success above cleared the twelve failures.
    // Nineteen at one moment are still allowed, the twentieth locks out.
    for (int i = 0; i < 19; ++i) guard.recordFailure(address);
    EXPECT_FALSE(guard.isLockedOut(address));
    guard.recordFailure(address);
    EXPECT_TRUE(guard.isLockedOut(address));
    // The lockout holds until the last millisecond of the ten minutes and ends exactly when they
    // are full.
    now += 10 * 60'000 - 1;
    EXPECT_TRUE(guard.isLockedOut(address));
    now += 1;
    EXPECT_FALSE(guard.isLockedOut(address));

    // Failures spread wider than the window never lock out.
    PairingGuard slow(timings);
    // One failure a minute keeps only about ten in the ten-minute window, half of what locks out,
    // however long it goes on.
    for (int i = 0; i < 40; ++i) {
        slow.recordFailure(address);
        now += 60'000;
        EXPECT_FALSE(slow.isLockedOut(address)) << i;
    }
}

TEST(KnownStation, ReadsAndWritesItsPreferenceRecord) {
    const KnownStation record{
        .name = "Palco", .host = "10.0.0.5", .port = 47100, .code = "1234", .output = "out-2", .stationId = "ab"};
    // The code is set in the record but left out of what is written, although fromJson does read
    // one. The station's id goes under "id".
    EXPECT_EQ(encodeJson(record.toJson()),
              R"({"name":"Palco","host":"10.0.0.5","port":47100,"output":"out-2","id":"ab"})");
    // Unset optional fields are left out entirely, not written as null or empty.
    const KnownStation noOutput{.name = "P", .host = "h", .port = 1};
    EXPECT_EQ(encodeJson(noOutput.toJson()), R"({"name":"P","host":"h","port":1})");

    const KnownStation read =
        KnownStation::fromJson(decodeJson(R"({"name":"P","host":"h","port":47100.9,"code":"0042"})"));
    // The fraction is cut off, not rounded, which would give 47101. The code stays text, so its
    // leading zeros survive.
    EXPECT_EQ(read.port, 47100);
    EXPECT_EQ(read.code, "0042");
    EXPECT_EQ(read.output, std::nullopt);
    // Missing fields are accepted: an empty host and port 0 make the key ":0".
    EXPECT_EQ(KnownStation::fromJson(decodeJson("{}")).key(), ":0");
    // Unlike in NetMsg, a field of the wrong type is not treated as absent but throws, as does a
    // root that is no object.
    for (const char* bad : {R"({"port":"47100"})", R"({"name":3})", R"({"output":true})", "[]"})
        EXPECT_THROW(KnownStation::fromJson(decodeJson(bad)), JsonTypeError) << bad;
}
