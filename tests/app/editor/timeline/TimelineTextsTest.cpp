/*
 * Checks the timeline's arithmetic, its texts and its waveform drawing against fixed expected
 * values. The time tests call free functions that take a time or distance and a scale in pixels
 * per second. The label test turns a layer and an audio track into lists of LaneClip and compares
 * their texts, colours and in-points. The waveform tests paint into a transparent image and count
 * the painted pixels per column, so no reference picture is needed; the last test counts repaints
 * to show when a kept picture is reused.
 */
#include "EditorTestSupport.h"

#include "audio/Waveform.h"
#include "editor/timeline/LaneClip.h"
#include "editor/timeline/TimelineTime.h"
#include "editor/timeline/WaveformPicture.h"

#include <QImage>
#include <QPainter>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;
namespace tt = brivon::timelineTime;

TEST(TimelineTime, PositionsAndDistances) {
    // 1.5 s at 40 pixels per second is 60 pixels; the line with at(60, 40) makes the same trip
    // backwards.
    EXPECT_DOUBLE_EQ(tt::x(1500ms, 40), 60);
    // Microseconds below a millisecond do not count.
    EXPECT_DOUBLE_EQ(tt::x(Duration(1999), 1000), 1);
    EXPECT_EQ(tt::at(60, 40), 1500ms);
    // -1 / 400 s is -2.5 ms, a tie that must go to -3, not -2.
    EXPECT_EQ(tt::at(-1, 400), -3ms) << "a distance to the left, halves away from zero";
    // 0.2 / 400 s is 0.5 ms, the same kind of tie on the positive side.
    EXPECT_EQ(tt::at(0.2, 400), 1ms);
    // A new scene is 10 s long: W = 15 × 40 + 80.
    EXPECT_DOUBLE_EQ(tt::contentWidth(10s, 40), 680);
}

TEST(TimelineTime, ZoomStepsStopAtTheirLimits) {
    std::vector<double> in;
    // The new scale is stored in px and fed into the next step, by a factor of 1.5. From 303.75
    // the product would be 455.6, so the result stops at 400, and the seventh step shows that it
    // stays there.
    for (double px = 40; in.size() < 7;) in.push_back(px = tt::zoomed(px, true));
    const std::vector<double> expectedIn{60, 90, 135, 202.5, 303.75, 400, 400};
    EXPECT_EQ(in, expectedIn);
    std::vector<double> out;
    for (double px = 40; out.size() < 7;) out.push_back(px = tt::zoomed(px, false));
    // Zooming out divides by 1.5: 40, 26.67, 17.78 and so on. 5.27 would give 3.51, so the lower
    // limit of 5 takes over. The list is rounded to two decimals, hence the tolerance of 0.01.
    const double expectedOut[] = {26.67, 17.78, 11.85, 7.90, 5.27, 5, 5};
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expectedOut[i], 0.01) << i;
}

TEST(TimelineTime, Texts) {
    struct Case {
        Duration time;
        const char* clock;
        const char* seconds;
    };
    // 1250 ms is a tie and goes up to 1.3. Minutes are not carried into hours, so 61 min stays
    // 61:00.0. Whole seconds lose their decimal (3660), but 12.04 s, which is not whole, keeps it
    // as 12.0.
    const Case cases[] = {
        {0ms, "00:00.0", "0"},         {65340ms, "01:05.3", "65.3"}, {61min, "61:00.0", "3660"},
        {12340ms, "00:12.3", "12.3"},  {1250ms, "00:01.3", "1.3"},   {12040ms, "00:12.0", "12.0"},
        {100min, "100:00.0", "6000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt::clock(c.time), c.clock);
        EXPECT_EQ(tt::secondsText(c.time), c.seconds);
    }
    // At 40 pixels per second a 2 s step puts labels 80 pixels apart; at 60 a 1 s step gives 60.
    // At 0.5 the step is 60 s although the labels are then just 30 pixels apart.
    EXPECT_EQ(tt::labelStep(40), 2);
    EXPECT_EQ(tt::labelStep(5), 30);
    EXPECT_EQ(tt::labelStep(60), 1);
    EXPECT_EQ(tt::labelStep(0.5), 60);
    EXPECT_EQ(tt::rulerLabel(125), "2:05");
    EXPECT_EQ(tt::rulerLabel(59), "59s");
    // Blanks around the number and a decimal comma are accepted, as are a sign and an exponent.
    // Text that is no number, or no finite one, gives nullopt instead of a duration.
    EXPECT_EQ(tt::parseSeconds(" 1,5 "), 1500ms);
    EXPECT_EQ(tt::parseSeconds("-2"), -2s);
    EXPECT_EQ(tt::parseSeconds("1e1"), 10s);
    EXPECT_EQ(tt::parseSeconds("abc"), std::nullopt);
    EXPECT_EQ(tt::parseSeconds("inf"), std::nullopt);
    EXPECT_EQ(tt::fromSeconds(std::nan("")), std::nullopt);
}

class LaneLabels : public EditorFixture {};

TEST_F(LaneLabels, ClipsShowNameOrContentSpeedLoopAndFades) {
    const auto colour = ColorPaint::make(0xFFFF0000);
    const QuadMappingPtr layer = colourLayer("a")->copyWith(
        {.clips = std::vector<ClipPtr>{
             Clip::make({.id = "c1", .start = 0s, .length = 5s, .paint = colour, .speed = 0.5, .loop = true}),
             Clip::make({.id = "c2", .name = QStringLiteral("Intro"), .start = 5s, .length = 1s, .paint = colour, .speed = 2, .loop = true}),
             Clip::make({.id = "c3", .start = 6s, .length = 1s, .paint = colour})}});
    const auto l10n = lookupAppLocalizations("en");
    const std::vector<LaneClip> clips = laneClipsOf({.layer = layer}, *l10n);
    ASSERT_EQ(clips.size(), 3u);
    // Without a name the label falls back to the kind of content. The third clip sets neither
    // speed nor loop, so its label has no suffix.
    EXPECT_EQ(clips[0].label, "Color · 0.5× ↻");
    EXPECT_EQ(clips[1].label, "Intro · 2.0× ↻");
    EXPECT_EQ(clips[2].label, "Color");
    EXPECT_EQ(clips[0].color, LaneClip::layerColor);
    // The second decimal is shown when the speed needs it.
    EXPECT_EQ(speedText(0.25), "0.25");
    EXPECT_EQ(speedText(1.5), "1.5");

    const auto track = AudioTrack::make(
        {.id = "t",
         .name = "T",
         .clips = {AudioClip::make({.id = "a1", .start = 0s, .length = 2s, .path = "library/a.wav", .trimStart = 1s, .fadeIn = 1ms}),
                   AudioClip::make({.id = "a2", .name = QStringLiteral("Voz"), .start = 3s, .length = 2s, .path = "library/b.wav"})}});
    // The fallback word comes from the localisation passed in, here Portuguese. A fade of 1 ms is
    // enough for the fade mark.
    const std::vector<LaneClip> audio = laneClipsOf({.track = track}, *lookupAppLocalizations("pt"));
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].label, "Áudio ⟋");
    EXPECT_EQ(audio[0].inPoint, 1s);
    EXPECT_EQ(audio[0].path, "library/a.wav");
    EXPECT_EQ(audio[1].label, "Voz");
    EXPECT_EQ(audio[1].color, LaneClip::audioColor);
}

namespace {

// The height of the drawn line in each column of a picture.
std::vector<int> columnHeights(const QImage& image) {
    std::vector<int> heights;
    for (int x = 0; x < image.width(); ++x) {
        int h = 0;
        // Adds one for a pixel with any opacity at all, so faint edge pixels count too and the
        // tests below compare with bounds, not exact heights.
        for (int y = 0; y < image.height(); ++y) h += qAlpha(image.pixel(x, y)) > 0;
        heights.push_back(h);
    }
    return heights;
}

QImage drawn(const Waveform& waveform, Duration length, Duration inPoint, int w = 40, int h = 32) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this fill columnHeights() would count leftovers.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WaveformPicture::paint(painter, waveform, length, inPoint, Qt::green, w, h);
    return image;
}

}  // namespace

TEST(WaveformPicture, OneColumnPerPixelAndStubsBeyondTheMedia) {
    // 100 peaks over 10 s are 100 ms apiece, so indexes 50 to 99 cover 5 s to 10 s.
    Waveform waveform{.peaks = std::vector<double>(100, 0.0), .durationMs = 10'000};
    for (int i = 50; i < 100; ++i) waveform.peaks[static_cast<std::size_t>(i)] = 1.0;
    // The second half of the clip is loud: every column of it is a full line.
    const std::vector<int> heights = columnHeights(drawn(waveform, 10s, 0s));
    EXPECT_LE(heights.front(), 3);
    EXPECT_GE(heights.back(), 28);
    // An in-point beyond the media's end draws only 2-pixel stubs.
    for (const int h : columnHeights(drawn(waveform, 2s, 12s))) {
        EXPECT_GT(h, 0);
        EXPECT_LE(h, 3);
    }
    // Nothing for an empty waveform or a width under 2.
    for (const int h : columnHeights(drawn(Waveform{}, 2s, 0s))) EXPECT_EQ(h, 0);
    for (const int h : columnHeights(drawn(waveform, 2s, 0s, 1))) EXPECT_EQ(h, 0);
}

TEST(WaveformPicture, KeptUntilAnInputChanges) {
    auto waveform = std::make_shared<Waveform>(Waveform{.peaks = {0.5, 1.0}, .durationMs = 1000});
    WaveformPicture picture;
    WaveformPicture::Inputs inputs{.waveform = waveform, .length = 1s, .inPoint = 0s, .color = 0xFF43D69D, .size = QSize(50, 32)};
    picture.picture(inputs);
    picture.picture(inputs);
    // The second call has equal inputs and reuses the picture.
    EXPECT_EQ(picture.paints(), 1);
    // One microsecond, below what a pixel could show, still counts as a changed input.
    inputs.inPoint = Duration(1);
    picture.picture(inputs);
    inputs.size = QSize(51, 32);
    picture.picture(inputs);
    EXPECT_EQ(picture.paints(), 3);
}
