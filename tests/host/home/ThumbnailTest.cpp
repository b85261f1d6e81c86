/*
 * Generates clips with known content and checks the stills the thumbnail channel answers with: the
 * moment they show, their size, and the replies for unusable files and malformed calls. The clips
 * are made once into a folder shared by the suite, while each test gets its own engine and plugin
 * through the fixture's channel. Two clips brighten steadily, so one pixel of a still tells the
 * time of its frame.
 */
#include "HostChannelCaller.h"
#include "MakeMedia.h"

#include "thumbnail/ThumbnailPlugin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace brivon;
using brivon::host::ThumbnailPlugin;
using brivon::testing::makeMedia;
using Map = ui::ChannelValue::Map;

namespace {

// Clips made once for the suite: two whose brightness tells the time, and pictures of three shapes.
class Thumbnails : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        // Luma 16 + slope × t, stored losslessly.
        const auto ramp = [](const char* name, const char* source, int slope) {
            // Chroma 128 is neutral, so the frames are grey and their brightness depends on luma
            // alone.
            makeMedia(folder->filePath(name), {"-f", "lavfi", "-i",
                                               QStringLiteral("%1,geq=lum='16+%2*T':cb=128:cr=128").arg(source).arg(slope),
                                               "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
        };
        // The ramps end near luma 216 and 166, below the video white of 235, so brightness keeps
        // rising to the last frame.
        ramp("long.mp4", "nullsrc=s=64x36:r=10:d=20", 10);
        ramp("short.mp4", "nullsrc=s=64x36:r=30:d=0.5", 300);
        const auto clip = [](const char* name, const char* size) {
            makeMedia(folder->filePath(name), {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:r=10:d=1").arg(size),
                                               "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        };
        clip("landscape.mp4", "640x360");
        clip("portrait.mp4", "180x320");
        clip("small.mp4", "320x180");
        // Copies the stream of small.mp4, which must exist by now, and adds only the rotation:
        // frames stored as 320 × 180 are to be shown as 180 × 320.
        makeMedia(folder->filePath("turned.mp4"),
                  {"-i", folder->filePath("small.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    }
    static void TearDownTestSuite() { delete folder; }

    static QString file(const char* name) { return folder->filePath(name); }

    // Gives a null image when the reply holds no bytes, so the callers' size checks fail.
    QImage picture(const ui::ChannelValue& arguments) {
        const ui::MethodReply reply = channel.call("thumbnail", arguments);
        EXPECT_TRUE(reply.isSuccess());
        const std::optional<QByteArray> bytes = reply.value().asBytes();
        if (!bytes) return {};
        EXPECT_TRUE(bytes->startsWith("\xff\xd8")) << "not a JPEG";
        return QImage::fromData(*bytes, "JPEG");
    }

    static inline QTemporaryDir* folder = nullptr;
    brivon::testing::HostChannelCaller<ThumbnailPlugin> channel{QStringLiteral("app.brivon/thumbnail")};
};

}  // namespace

TEST(ThumbnailFrameTime, ATenthOfTheDurationButNotBeforeATenthOfASecond) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A duration of 0.5 would give 0.05 and is raised to 0.1. Zero, negative, NaN and infinite
    // durations get 0.1 as well.
    for (const auto& [duration, time] : {std::pair{60.0, 6.0}, {2.0, 0.2}, {0.5, 0.1}, {0.0, 0.1}, {-3.0, 0.1}, {nan, 0.1},
                                         {infinity, 0.1}})
        EXPECT_DOUBLE_EQ(ThumbnailPlugin::frameTime(duration), time) << duration;
}

TEST_F(Thumbnails, ShowTheFrameATenthOfTheWayIn) {
    struct Case {
        const char* clip;
        int slope;
        double time;
        double tolerance;
    };
    // A tenth of 20 s is 2 s. A tenth of 0.5 s would be 0.05 s, which misses 0.1 by more than the
    // tolerance of 0.04, so the short clip proves the lower limit. Both tolerances admit the
    // neighbouring frame.
    for (const Case& c : {Case{"long.mp4", 10, 2.0, 0.15}, Case{"short.mp4", 300, 0.1, 0.04}}) {
        const QImage still = picture(Map{{"path", file(c.clip)}});
        ASSERT_EQ(still.size(), QSize(64, 36)) << c.clip;
        // Video luma spans 219 steps from 16, grey 255 from 0. Grey 23 in the long clip is about
        // 19.8 steps above black, and divided by the slope of 10 that is 1.98 s.
        const double shown = qGray(still.pixel(32, 18)) * 219.0 / 255.0 / c.slope;
        EXPECT_NEAR(shown, c.time, c.tolerance) << c.clip;
    }
}

TEST_F(Thumbnails, FitUprightIntoASquareOfTheWidthAsked) {
    struct Case {
        const char* clip;
        ui::ChannelValue width;
        QSize size;
    };
    // The width limits the longer side: 640 × 360 at 200 becomes 200 × 112, and 180 × 320 at 100
    // becomes 56 × 100. A missing, fractional or string width counts as 320, and a small clip is
    // not enlarged.
    for (const Case& c : {Case{"landscape.mp4", {}, {320, 180}},
                          Case{"landscape.mp4", 200.5, {320, 180}},
                          Case{"landscape.mp4", "200", {320, 180}},
                          Case{"landscape.mp4", 200, {200, 112}},
                          Case{"portrait.mp4", 100, {56, 100}},
                          Case{"turned.mp4", {}, {180, 320}},
                          Case{"turned.mp4", 200, {112, 200}},
                          Case{"small.mp4", 1000, {320, 180}}}) {
        Map arguments{{"path", file(c.clip)}};
        if (!c.width.isNull()) arguments.emplace("width", c.width);
        const QImage still = picture(arguments);
        EXPECT_EQ(still.size(), c.size) << c.clip << " " << c.width.asDouble().value_or(-1);
    }
}

TEST_F(Thumbnails, WhatIsNoRegularVideoFileAnswersNull) {
    const QString fifo = folder->filePath("pipe.mp4");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A readable picture, but no video, so it must answer null too.
    QImage(64, 64, QImage::Format_RGB32).save(folder->filePath("still.png"));
    QFile text(folder->filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video");
    text.close();
    for (const QString& path : {fifo, folder->filePath("still.png"), folder->filePath("notes.txt"), folder->filePath("missing.mp4"),
                                folder->path()}) {
        const ui::MethodReply reply = channel.call("thumbnail", Map{{"path", path}});
        ASSERT_TRUE(reply.isSuccess()) << path.toStdString();
        EXPECT_TRUE(reply.value().isNull()) << path.toStdString();
    }
    // The folder outlives this test, and mkfifo fails on a name that exists.
    QFile::remove(fifo);
}

TEST_F(Thumbnails, MalformedCallsAreNotImplemented) {
    struct Malformed {
        const char* method;
        ui::ChannelValue arguments;
    };
    // An unknown method, then a missing path, a path that is a number, and a bare string in place
    // of the map. Unlike a width of the wrong type, a bad path is refused.
    for (const Malformed& m : {Malformed{"thumbnails", Map{{"path", file("long.mp4")}, {"width", 200}}},
                               Malformed{"thumbnail", Map{{"width", 200}}},
                               Malformed{"thumbnail", Map{{"path", 7}}},
                               Malformed{"thumbnail", ui::ChannelValue(file("long.mp4"))}})
        EXPECT_TRUE(channel.call(m.method, m.arguments).isNotImplemented()) << m.method;
}
