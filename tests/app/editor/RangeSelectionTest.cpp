/*
 * Checks the range picked on a timeline strip in three uses: clamping to the media, dragging by
 * pointer, and setting through millisecond sliders. Tables of cases build a range, act on it and
 * compare start and length. Pointer tests press first and then feed relative steps, since a step
 * acts on whatever the press picked. The limits need the media's total, so it is set before
 * anything is expected to move.
 */
#include "editor/timeline/RangeSelection.h"

#include <gtest/gtest.h>

using namespace brivon;
using namespace std::chrono_literals;

namespace {

// A 10 s media on a 1000 px strip: 100 px a second.
constexpr double width = 1000;

// Length and start go in unclamped, and the 10 s total is what later calls measure pixels and
// limits against.
RangeSelection tenSeconds(Duration start, Duration length) {
    RangeSelection range(start, length);
    range.setTotal(10s);
    return range;
}

}  // namespace

TEST(RangeSelection, ClampKeepsTheRangeInsideTheMediaAndAtLeast200Ms) {
    struct Case {
        const char* what;
        Duration start, length, total;
        Duration expectedStart, expectedLength;
    };
    // Length is settled before start: 8 s + 4 s runs past 10 s, so the start falls back to 6 s and
    // the length stays. The 200 ms minimum beats the total, so 150 ms of media still gives 200 ms.
    const Case cases[] = {
        {"longer than the media", 2s, 15s, 10s, 0s, 10s},
        {"shorter than 200 ms", 1s, 50ms, 10s, 1s, 200ms},
        {"past the end", 8s, 4s, 10s, 6s, 4s},
        {"before the start", -1s, 2s, 10s, 0s, 2s},
        {"media shorter than 200 ms", 1s, 1s, 150ms, 0s, 200ms},
    };
    for (const Case& c : cases) {
        RangeSelection range(c.start, c.length);
        range.clamp();
        EXPECT_EQ(range.start(), c.start) << c.what << ": nothing moves before the total is known";
        range.setTotal(c.total);
        range.clamp();
        EXPECT_EQ(range.start(), c.expectedStart) << c.what;
        EXPECT_EQ(range.length(), c.expectedLength) << c.what;
    }
}

TEST(RangeSelection, APressPicksAGripMovesTheRangeOrCentresItThere) {
    using Mode = RangeSelection::DragMode;
    struct Case {
        const char* what;
        Duration start, length;
        double x;
        Mode mode;
        Duration expectedStart;
    };
    // In the first case the grips lie at 200 and 220 px, so 215 is nearer the end grip and still
    // picks the start. A press at 300 px is 3 s, and half of the 2 s length puts the start at 2 s.
    const Case cases[] = {
        {"near both grips of a short range the start grip wins", 2s, 200ms, 215, Mode::startGrip, 2s},
        {"within 18 px of the end grip", 2s, 4s, 615, Mode::endGrip, 2s},
        {"inside the range", 2s, 4s, 400, Mode::move, 2s},
        {"left of the range centres it on the press", 5s, 2s, 300, Mode::move, 2s},
        {"at the very left the range starts at 0", 5s, 2s, 0, Mode::move, 0s},
        {"right of the range stays inside the media", 1s, 4s, 990, Mode::move, 6s},
    };
    for (const Case& c : cases) {
        RangeSelection range = tenSeconds(c.start, c.length);
        range.dragStart(c.x, width);
        EXPECT_EQ(range.dragMode(), c.mode) << c.what;
        EXPECT_EQ(range.start(), c.expectedStart) << c.what;
        EXPECT_EQ(range.length(), c.length) << c.what;
    }
}

TEST(RangeSelection, DragStepsMoveAGripOrTheWholeRangeWithinTheMedia) {
    struct Case {
        const char* what;
        double pressX;
        std::vector<double> steps;
        Duration start, length;
    };
    // The range starts as 2 s .. 6 s.
    const Case cases[] = {
        {"the start grip keeps the end", 200, {50, 50}, 3s, 3s},
        {"the end grip past the media's end takes the start back", 600, {1000, 1000}, 0s, 10s},
        {"a move stops at the media's end", 400, {300, 300}, 6s, 4s},
        {"a move stops at 0", 400, {-500}, 0s, 4s},
    };
    for (const Case& c : cases) {
        RangeSelection range = tenSeconds(2s, 4s);
        range.dragStart(c.pressX, width);
        // Steps are relative and add up: two of 50 px move the start grip from 2 s to 3 s while
        // the end stays at 6 s.
        for (const double dx : c.steps) range.dragUpdate(dx, width);
        EXPECT_EQ(range.start(), c.start) << c.what;
        EXPECT_EQ(range.length(), c.length) << c.what;
    }
}

TEST(RangeSelection, SlidersWorkInWholeMillisecondsWithLimitsFromTheOtherValue) {
    // Duration counts microseconds, so this start is 2345.678 ms and reads as 2345. The length
    // limit is 10000 - 2345.678, cut to 7654.
    RangeSelection range = tenSeconds(Duration(2'345'678), 4s);
    EXPECT_EQ(range.startMs(), 2345);
    EXPECT_EQ(range.startLimitMs(), 6000);
    EXPECT_EQ(range.lengthLimitMs(), 7654);
    range.setLengthMs(150);
    EXPECT_EQ(range.length(), 200ms);
    // With a 200 ms length the last possible start is 9800 ms, so 9900 is pulled back.
    range.setStartMs(9900);
    EXPECT_EQ(range.start(), 9800ms);
}

TEST(RangeSelection, TimesReadAsMinutesSecondsAndTruncatedTenths) {
    EXPECT_EQ(RangeSelection::format(65'370ms), "01:05.3");
    EXPECT_EQ(RangeSelection::format(Duration(99'999)), "00:00.0");
    // Minutes have no hour part and run past 59, and 5.99 s is cut to 5.9, not rounded to 6.0.
    EXPECT_EQ(RangeSelection::format(3'725'990ms), "62:05.9");
}
