/*
 * Feeds pointer, secondary-button and native pinch input straight into the recognizer and compares
 * the gestures it reports with an expected list of texts. Time is a plain number read through the
 * clock callback, so deadlines are tested to the millisecond without sleeping. Each test sends
 * input, moves the clock with wait() where time matters, then reads the log for order and the last
 * update for focal point, scale and rotation.
 */
#include "PointMatchers.h"

#include "editor/canvas/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <numbers>

using namespace brivon;
using brivon::testing::nearPoint;

namespace {

// Records the gestures as short texts, on a clock the test moves.
class Gestures : public ::testing::Test {
protected:
    Gestures() {
        recognizer.setHandlers({
            .scaleStart = [this](const QPointF& at, int n) { log << QStringLiteral("start %1 %2,%3").arg(n).arg(at.x()).arg(at.y()); },
            .scaleUpdate = [this](const GestureRecognizer::ScaleUpdate& u) {
                // Only the pointer count goes into the text; the floating-point values are kept in
                // `last`, where they can be compared with a tolerance.
                log << QStringLiteral("update %1").arg(u.pointers);
                last = u;
            },
            .scaleEnd = [this] { log << QStringLiteral("end"); },
            .tapUp = [this](const QPointF& at) { log << QStringLiteral("tap %1,%2").arg(at.x()).arg(at.y()); },
            .doubleTapDown = [this](const QPointF&) { log << QStringLiteral("double"); },
            .longPressStart = [this](const QPointF&) { log << QStringLiteral("long"); },
            .secondaryTapDown = [this](const QPointF&, const QPointF& global) {
                // The global position is logged, not the local one, so a mix-up of the two shows
                // in the text.
                log << QStringLiteral("secondary %1,%2").arg(global.x()).arg(global.y());
            },
        });
    }

    // Moves the clock and fires what became due.
    void wait(qint64 ms) {
        // The clock moves first, since checkTimers() compares deadlines with the current time.
        now += ms;
        recognizer.checkTimers();
    }

    // Declared before the recognizer so that it is initialised before the clock callback can read
    // it.
    qint64 now = 1000;
    GestureRecognizer recognizer{[this] { return now; }};
    QStringList log;
    GestureRecognizer::ScaleUpdate last;
};

}  // namespace

TEST_F(Gestures, ATapIsToldAtOnceWithoutDoubleTaps) {
    recognizer.pointerDown(0, QPointF(10, 10));
    recognizer.pointerMove(0, QPointF(12, 11));  // within the slop
    wait(100);
    // The tap is reported at the release point, 12,11, not at the press.
    recognizer.pointerUp(0, QPointF(12, 11));
    EXPECT_EQ(log, QStringList{"tap 12,11"});
}

TEST_F(Gestures, WithDoubleTapsASingleTapWaitsAndASecondPressIsADoubleTap) {
    recognizer.setDoubleTapEnabled(true);
    recognizer.pointerDown(0, QPointF(10, 10));
    recognizer.pointerUp(0, QPointF(10, 10));
    EXPECT_TRUE(log.isEmpty());
    wait(299);
    EXPECT_TRUE(log.isEmpty());
    // 299 + 1 ms after the release the double-tap time is over, and the held tap is told.
    wait(1);
    EXPECT_EQ(log, QStringList{"tap 10,10"});

    log.clear();
    recognizer.pointerDown(0, QPointF(10, 10));
    recognizer.pointerUp(0, QPointF(10, 10));
    wait(200);
    // The second press comes 200 ms later and about 22 px away, which still counts as a double
    // tap. It is told on the press, before the release.
    recognizer.pointerDown(0, QPointF(30, 20));
    EXPECT_EQ(log, QStringList{"double"});
    recognizer.pointerUp(0, QPointF(30, 20));
    wait(1000);
    EXPECT_EQ(log, QStringList{"double"}) << "the second press is no tap and no long press";

    // Too far for a double tap: two taps.
    log.clear();
    recognizer.pointerDown(0, QPointF(10, 10));
    recognizer.pointerUp(0, QPointF(10, 10));
    recognizer.pointerDown(0, QPointF(300, 10));
    recognizer.pointerUp(0, QPointF(300, 10));
    // The second tap is itself held for a possible third press, so it needs its own 300 ms.
    wait(300);
    EXPECT_EQ(log, (QStringList{"tap 10,10", "tap 300,10"}));
}

TEST_F(Gestures, ALongPressFiresAfterHalfASecondAndIsNoTap) {
    recognizer.pointerDown(0, QPointF(10, 10));
    // The deadline is an absolute clock time: the press at 1000 plus 500 ms.
    EXPECT_EQ(recognizer.nextDeadline(), std::optional<qint64>(1500));
    wait(499);
    EXPECT_TRUE(log.isEmpty());
    wait(1);
    // Once the long press has fired, even a move far beyond the slop starts no scale gesture.
    recognizer.pointerMove(0, QPointF(60, 60));
    recognizer.pointerUp(0, QPointF(60, 60));
    EXPECT_EQ(log, QStringList{"long"});
}

TEST_F(Gestures, APressThatMovesIsAScaleGestureFromThePressPoint) {
    recognizer.pointerDown(0, QPointF(10, 10));
    recognizer.pointerMove(0, QPointF(12, 10));  // a mouse's slop is 3 px
    // Crossing the slop gives both the start, placed back at 10,10, and the first update.
    recognizer.pointerMove(0, QPointF(20, 10));
    recognizer.pointerMove(0, QPointF(30, 15));
    // Longer than a long press needs, but the running gesture has already ruled one out.
    wait(1000);
    recognizer.pointerUp(0, QPointF(30, 15));
    EXPECT_EQ(log, (QStringList{"start 1 10,10", "update 1", "update 1", "end"}));
    EXPECT_TRUE(nearPoint(last.focal, QPointF(30, 15)));

    // A finger needs 18 px.
    log.clear();
    recognizer.pointerDown(5, QPointF(10, 10), GestureRecognizer::Device::touch);
    // 15 px would be a drag for a mouse, but for a finger it is still a tap.
    recognizer.pointerMove(5, QPointF(25, 10));
    recognizer.pointerUp(5, QPointF(25, 10));
    EXPECT_EQ(log, QStringList{"tap 25,10"});
}

TEST_F(Gestures, AChangeOfPointerCountEndsTheGestureAndStartsANewOne) {
    recognizer.pointerDown(1, QPointF(100, 100), GestureRecognizer::Device::touch);
    recognizer.pointerMove(1, QPointF(140, 100));
    // The new gesture starts on the press, without a move, at the midpoint of 140 and 200, which
    // is 170.
    recognizer.pointerDown(2, QPointF(200, 100), GestureRecognizer::Device::touch);
    recognizer.pointerMove(2, QPointF(240, 100));
    EXPECT_EQ(log, (QStringList{"start 1 100,100", "update 1", "end", "start 2 170,100", "update 2"}));
    // Spread from 30 to 50 px about the focal point.
    EXPECT_NEAR(last.scale, 50.0 / 30.0, 1e-9);
    EXPECT_NEAR(last.rotation, 0, 1e-9);
    // Turning the second finger a quarter turn clockwise about the first.
    recognizer.pointerMove(2, QPointF(140, 200));
    // The line from the first to the second finger pointed along x at the start and now points
    // down along y, so clockwise is positive.
    EXPECT_NEAR(last.rotation, std::numbers::pi / 2, 1e-9);

    log.clear();
    recognizer.pointerUp(2, QPointF(140, 200));
    // The finger left behind starts a one-pointer gesture where it stands, with no slop to cross
    // again.
    EXPECT_EQ(log, (QStringList{"end", "start 1 140,100"}));
    recognizer.pointerUp(1, QPointF(140, 100));
    EXPECT_EQ(log, (QStringList{"end", "start 1 140,100", "end"}));
}

TEST_F(Gestures, ASecondPointerBeforeAnyMoveStartsATwoPointerGesture) {
    recognizer.pointerDown(1, QPointF(100, 100), GestureRecognizer::Device::touch);
    recognizer.pointerDown(2, QPointF(200, 100), GestureRecognizer::Device::touch);
    recognizer.pointerUp(2, QPointF(200, 100));
    recognizer.pointerUp(1, QPointF(100, 100));
    wait(1000);
    // Lifting one finger leaves a running one-pointer gesture, so the last release ends that
    // instead of making a tap.
    EXPECT_EQ(log, (QStringList{"start 2 150,100", "end", "start 1 100,100", "end"})) << "no tap, no long press";
}

TEST_F(Gestures, ASecondaryPressIsToldAtOnce) {
    recognizer.setDoubleTapEnabled(true);
    recognizer.pointerDown(0, QPointF(10, 10));
    recognizer.pointerUp(0, QPointF(10, 10));
    recognizer.secondaryDown(QPointF(5, 5), QPointF(505, 305));
    // The clock has not moved, so the tap at 10,10 is released by the secondary press and not by
    // its timeout.
    EXPECT_EQ(log, (QStringList{"tap 10,10", "secondary 505,305"})) << "the waiting tap first";
}

TEST_F(Gestures, ANativePinchIsATwoPointerGesture) {
    recognizer.nativeBegin(QPointF(50, 50));
    recognizer.nativeZoom(QPointF(50, 50), 0.5);
    recognizer.nativeZoom(QPointF(50, 50), 0.2);
    recognizer.nativeEnd();
    EXPECT_EQ(log, (QStringList{"start 2 50,50", "update 2", "update 2", "end"}));
    // Each zoom value is a relative step added to 1, and the steps multiply: 1.5 × 1.2 = 1.8, not
    // 1.7.
    EXPECT_NEAR(last.scale, 1.5 * 1.2, 1e-9);
}
