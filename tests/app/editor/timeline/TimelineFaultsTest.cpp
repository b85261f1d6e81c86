// The timeline with what a hostile or broken document holds: repeated ids, times far beyond any
// show.
#include "TimelineTestSupport.h"
#include "LogCapture.h"

#include "editor/timeline/TimelineLane.h"
#include "editor/timeline/TimelineRuler.h"
#include "editor/timeline/TimelineTime.h"

#include <QImage>
#include <QSet>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

ClipPtr colourClip(const QString& id, Duration start, Duration length) {
    return Clip::make({.id = id, .start = start, .length = length, .paint = ColorPaint::make(0xFFFF0000)});
}

// Whether the strip of the picture at row y holds more than one colour between x0 and x1.
bool painted(const QImage& image, int y, int x0, int x1) {
    // Compares against the first pixel, so a strip filled evenly with a clip's colour counts as
    // not painted: the range has to cross an edge.
    for (int x = x0; x < x1; ++x)
        if (image.pixel(x, y) != image.pixel(x0, y)) return true;
    return false;
}

class TimelineFaults : public TimelineFixture {};

TEST(TimelineTimeLimits, TimesFarOutGivePixelsTheWidgetsTake) {
    // 10^12 ms are 10^9 s, at 40 pixels per second 4 * 10^10 pixels, more than an int holds; the
    // position stops at farthestX instead.
    const double far = timelineTime::x(Duration(std::chrono::milliseconds(1'000'000'000'000)), 40);
    EXPECT_EQ(far, timelineTime::farthestX);
    EXPECT_EQ(timelineTime::x(Duration::max(), timelineTime::maxPxPerSecond), timelineTime::farthestX);
    // The negated maximum is used because negating the smallest duration would overflow.
    EXPECT_EQ(timelineTime::x(-Duration::max(), 40), -timelineTime::farthestX);
    EXPECT_EQ(timelineTime::x(2s, 40), 80);
    // Widths stop at 524,287, never go below 0 and round up, so 679.2 needs 680 pixels.
    EXPECT_EQ(timelineTime::pixelWidth(1e300), 524'287);
    EXPECT_EQ(timelineTime::pixelWidth(-5), 0);
    EXPECT_EQ(timelineTime::pixelWidth(679.2), 680);
    // Positions, unlike widths, may be negative, and they round to the nearest pixel: 12.5 gives
    // 13.
    EXPECT_EQ(timelineTime::pixel(-1e300), -524'287);
    EXPECT_EQ(timelineTime::pixel(12.5), 13);
    // A sum that overflowed would come out negative.
    EXPECT_GT(timelineTime::contentWidth(Duration::max(), 400), 0);
}

// The id a occurs twice among the layers, and b is shared by a layer and an audio track. All four
// must still get a row under an id of their own, since rows are looked up by id.
TEST_F(TimelineFaults, RepeatedLayerIdsThenAnEditKeepOneRowEach) {
    loadScene({colourLayer("a"), colourLayer("a"), colourLayer("b")}, {AudioTrack::make({.id = "b", .name = "t"})});
    open();
    std::vector<QString> rows = panel->rowIds();
    EXPECT_EQ(static_cast<std::size_t>(QSet<QString>(rows.begin(), rows.end()).size()), rows.size());
    EXPECT_EQ(rows.size(), 4u);

    controller().setOpacity("a", 0.5);
    // a-1 is the id that the second layer named a goes by after loading.
    editor().addClip("a-1", 0s);
    controller().addBlank();
    // The panel follows the scene through the event loop, so the rows are read only after the
    // events have run.
    drainEvents();
    rows = panel->rowIds();
    EXPECT_EQ(static_cast<std::size_t>(QSet<QString>(rows.begin(), rows.end()).size()), rows.size());
    // The four rows from before and the blank layer; the edits to existing layers must not add
    // rows.
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(panel->lane("a-1")->width(), panel->lane("a")->width());
}

TEST_F(TimelineFaults, AClipATrillionMillisecondsOutLeavesRulerLanesAndClipsShowing) {
    // Starts before loading, so warnings from building the panel are caught as well.
    LogCapture log;
    loadScene({colourLayer("a")->copyWith(
                   {.clips = std::vector{colourClip("near", 0s, 2s),
                                         colourClip("far", std::chrono::milliseconds(1'000'000'000'000), 1s)}}),
               colourLayer("b")},
              {}, {Marker::make({.id = "mk-1", .name = "far", .time = std::chrono::milliseconds(1'000'000'000'000)})});
    open();
    drainEvents();
    // The limit belongs to drawing only: the document keeps the time it was given.
    EXPECT_EQ(scene()->mappingById("a")->clips.back()->start, std::chrono::milliseconds(1'000'000'000'000))
        << "the stored time stays";
    EXPECT_EQ(panel->ruler()->width(), 524'287);
    EXPECT_EQ(panel->lane("a")->width(), 524'287);
    // This layer has no far clip, but all lanes share one content width.
    EXPECT_EQ(panel->lane("b")->width(), 524'287);

    // Grabs only the first 200 pixels, as a picture of the whole lane would be over half a million
    // pixels wide.
    const QImage lane = panel->lane("a")->grab(QRect(0, 0, 200, TimelineLane::laneHeight)).toImage();
    EXPECT_TRUE(painted(lane, TimelineLane::laneHeight / 2, 2, 150)) << "the near clip is drawn";
    const QImage ruler = panel->ruler()->grab(QRect(0, 0, 200, panel->ruler()->height())).toImage();
    EXPECT_TRUE(painted(ruler, panel->ruler()->height() - 3, 0, 200)) << "the ruler's ticks are drawn";

    // Scrolled to the far end, the far clip's block sits at the last pixel.
    panel->lane("a")->grab(QRect(524'287 - 100, 0, 100, TimelineLane::laneHeight));
    // An edit after painting at the far end makes the panel update with the far clip present; the
    // log is checked only after that, so it covers every step.
    editor().addClip("b", 1s);
    drainEvents();
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Negative sizes")).isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lines().filter(QStringLiteral("largest allowed size")).isEmpty()) << log.lines().join('\n').toStdString();
}

}  // namespace
