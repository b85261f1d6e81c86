// How the native compositor reads the videos of a scene: one reader for each use of a file, each
// reading forward once, and the frame of each export time.
#include "NumberedVideo.h"

#include "export/NativeExportRender.h"
#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <set>

using namespace brivon;

namespace brivon {

// A use as a failure message shows it: "layer 2 clip 1", or "layer 0" for the layer's own paint.
void PrintTo(const NativeVideoUse& use, std::ostream* out) {
    *out << "layer " << use.layer;
    if (use.clip) *out << " clip " << *use.clip;
}

}  // namespace brivon

namespace {

const Json wholeFrame = Json::array({{0, 0}, {1, 0}, {1, 1}, {0, 1}});

Json videoPaintOf(const char* path) {
    return {{"type", "video"}, {"path", path}};
}

Json videoLayerOf(const char* id, Json paint, Json clips = Json::array(), Json vertices = wholeFrame) {
    return {{"id", id}, {"shape", {{"kind", "quad"}, {"vertices", std::move(vertices)}}}, {"paint", std::move(paint)}, {"clips", std::move(clips)}};
}

// The k-th of n upright strips of the frame, left to right.
Json stripOf(int k, int n) {
    const double left = static_cast<double>(k) / n;
    const double right = static_cast<double>(k + 1) / n;
    return Json::array({{left, 0}, {right, 0}, {right, 1}, {left, 1}});
}

// The number the k-th of n strips of a frame 32·n × 36 shows.
int stripNumberOf(const QImage& frame, int k) {
    return brivon::testing::frameNumberOf(frame, QPoint(32 * k + 8, 18), QPoint(32 * k + 24, 18));
}

Json clipOf(qint64 startMs, qint64 lengthMs, Json paint, qint64 trimStartMs = 0) {
    return {{"id", "c"}, {"startMs", startMs}, {"lengthMs", lengthMs}, {"paint", std::move(paint)}, {"trimStartMs", trimStartMs}};
}

}  // namespace

TEST(NativeVideoReading, AFileUsedTwiceIsReadForwardOnceByEachUse) {
    QTemporaryDir folder;
    brivon::testing::makeNumberedVideo(folder.filePath("library/numbered.mp4"), 30, 6);
    // The file as one layer's own paint, as another layer's clip for the first two seconds, and
    // as a third layer's clip trimmed two seconds in.
    const Json mappings = Json::array({videoLayerOf("paint", videoPaintOf("library/numbered.mp4")),
                                       videoLayerOf("early", {{"type", "none"}}, Json::array({clipOf(0, 2000, videoPaintOf("library/numbered.mp4"))})),
                                       videoLayerOf("trimmed", {{"type", "none"}},
                                                  Json::array({clipOf(0, 4000, videoPaintOf("library/numbered.mp4"), 2000)}))});
    NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", mappings}}, 64, 36), folder.path());
    QImage frame;
    long long decoded = 0;
    for (int i = 0; i < 120; ++i) {
        compositor.render(host::NativeExportRender::frameTimeUs(i, 30), frame);
        // At frame 0 the early clip shows the own paint's time: it takes that picture, with no
        // reader of its own.
        const bool early = i > 0 && i < 60;
        EXPECT_EQ(compositor.videos().size(), early ? 3u : 2u) << i;
        EXPECT_EQ(compositor.videos().contains(NativeVideoUse{1, 0}), early) << i;
        decoded = 0;
        for (const auto& [use, video] : compositor.videos()) {
            EXPECT_EQ(video->readings(), 1) << i << " layer " << use.layer;
            decoded += video->framesRead();
        }
    }
    // The own paint stays at its first frame; the trimmed clip read 4 s of the file, each frame
    // once; each with the frames read ahead.
    EXPECT_LE(decoded, 1 + 120 + 2 * static_cast<long long>(SequentialVideoSource::ahead + 1));
    // The top layer, the trimmed clip, shows the file's frame 60 + i.
    EXPECT_EQ(brivon::testing::frameNumberOf(frame, QPoint(16, 18), QPoint(48, 18)), 60 + 119);
}

TEST(NativeVideoReading, LayersShowingVideoStayInTheirPlaceAmongTheOthers) {
    QTemporaryDir folder;
    brivon::testing::makeNumberedVideo(folder.filePath("library/numbered.mp4"), 30, 2);
    // Blue under the whole video, and red over its right half.
    const Json blue{{"type", "color"}, {"argb", 0xff0000ffu}};
    const Json red{{"type", "color"}, {"argb", 0xffff0000u}};
    const Json mappings = Json::array({videoLayerOf("under", blue), videoLayerOf("video", {{"type", "none"}}, Json::array({clipOf(0, 2000, videoPaintOf("library/numbered.mp4"))})),
                                       videoLayerOf("over", red, Json::array(), stripOf(1, 2))});
    NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", mappings}}, 64, 36), folder.path());
    QImage frame;
    compositor.render(1'000'000, frame);
    // The left half shows frame 30 (its right half, the hundreds, is covered).
    EXPECT_EQ(brivon::testing::frameNumberOf(frame, QPoint(16, 18), QPoint(0, 0)) % 90, 30);
    EXPECT_EQ(frame.pixel(48, 18), 0xffff0000u);
}

TEST(NativeVideoReading, AFileThatIsNoVideoIsTriedOnceAFrame) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("library"));
    const QString broken = folder.filePath("library/broken.mp4");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // Closes too: two opens in a row unread would come as one event.
    ASSERT_GE(inotify_add_watch(watcher, broken.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE), 0);
    const Json mappings = Json::array({videoLayerOf("broken", {{"type", "none"}},
                                                    Json::array({clipOf(0, 2000, videoPaintOf("library/broken.mp4"))}))});
    NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", mappings}}, 64, 36), folder.path());
    QImage frame;
    constexpr int frames = 3;
    for (int i = 0; i < frames; ++i) compositor.render(host::NativeExportRender::frameTimeUs(i, 30), frame);
    EXPECT_TRUE(compositor.videos().empty());
    // Every frame tries the file again, but only once.
    int opens = 0;
    std::array<char, 4096> events{};
    for (ssize_t got; (got = read(watcher, events.data(), events.size())) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            if (event->mask & IN_OPEN) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(watcher);
    EXPECT_EQ(opens, frames);
}

TEST(NativeVideoReading, FootageAtTheExportsOwnRateShowsEachOfItsFramesOnce) {
    QTemporaryDir folder;
    for (const int fps : {24, 30, 60}) {
        const QString name = QStringLiteral("library/numbered-%1.mp4").arg(fps);
        brivon::testing::makeNumberedVideo(folder.filePath(name), fps, 2);
        const std::string path = name.toStdString();
        const Json mappings = Json::array({videoLayerOf("v", {{"type", "none"}}, Json::array({clipOf(0, 2000, videoPaintOf(path.c_str()))}))});
        NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", mappings}}, 64, 36), folder.path());
        QImage frame;
        const qint64 frames = host::NativeExportRender::frameCount(2000, fps);
        ASSERT_EQ(frames, 2 * fps);
        for (qint64 i = 0; i < frames; ++i) {
            compositor.render(host::NativeExportRender::frameTimeUs(i, fps), frame);
            ASSERT_EQ(brivon::testing::frameNumberOf(frame, QPoint(16, 18), QPoint(48, 18)), i) << fps << " fps";
        }
    }
}

TEST(NativeVideoReading, UsesShowingTheSameTimeShareOneReading) {
    QTemporaryDir folder;
    brivon::testing::makeNumberedVideo(folder.filePath("library/numbered.mp4"), 30, 6);
    Json mappings = Json::array();
    for (const char* id : {"a", "b", "c"})
        mappings.push_back(videoLayerOf(id, {{"type", "none"}}, Json::array({clipOf(0, 4000, videoPaintOf("library/numbered.mp4"))}),
                                        stripOf(static_cast<int>(mappings.size()), 3)));
    NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", mappings}}, 96, 36), folder.path());
    QImage frame;
    for (int i = 0; i < 120; ++i) {
        compositor.render(host::NativeExportRender::frameTimeUs(i, 30), frame);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(stripNumberOf(frame, k), i) << i << " layer " << k;
        ASSERT_EQ(compositor.videos().size(), 1u) << i;
        ASSERT_TRUE(compositor.videos().contains(NativeVideoUse{0, 0})) << i;
    }
    const SequentialVideoSource& video = *compositor.videos().begin()->second;
    EXPECT_EQ(video.readings(), 1);
    EXPECT_LE(video.framesRead(), 120 + static_cast<long long>(SequentialVideoSource::ahead + 1));
}

TEST(NativeVideoReading, AUseThatPartsFromTheOthersReadsItsOwnFramesAgain) {
    QTemporaryDir folder;
    brivon::testing::makeNumberedVideo(folder.filePath("library/numbered.mp4"), 30, 6);
    const Json video = videoPaintOf("library/numbered.mp4");
    const Json none{{"type", "none"}};
    // Four layers on the file, with the file's frame each shows at export frame i (at 30 fps):
    // one ending at 2 s; one carrying on; one jumping a second ahead at 1 s and back into step at
    // 2 s; and one a second ahead all along, in step with the jumping one in between.
    const Json mappings = Json::array(
        {videoLayerOf("ends", none, Json::array({clipOf(0, 2000, video)}), stripOf(0, 4)),
         videoLayerOf("carries-on", none, Json::array({clipOf(0, 4000, video)}), stripOf(1, 4)),
         videoLayerOf("jumps", none,
                      Json::array({clipOf(0, 1000, video), clipOf(1000, 1000, video, 2000), clipOf(2000, 2000, video, 2000)}),
                      stripOf(2, 4)),
         videoLayerOf("ahead", none, Json::array({clipOf(0, 4000, video, 1000)}), stripOf(3, 4))});
    const auto shown = [](int layer, int i) -> std::optional<int> {
        switch (layer) {
        case 0: return i < 60 ? std::optional<int>(i) : std::nullopt;
        case 1: return i;
        case 2: return i >= 30 && i < 60 ? i + 30 : i;
        default: return i + 30;
        }
    };
    // The uses that read for themselves: the first in layer order of each time shown.
    const auto readers = [](int i) -> std::set<NativeVideoUse> {
        if (i < 30) return {{0, 0}, {3, 0}};
        if (i < 60) return {{0, 0}, {2, 1}};
        return {{1, 0}, {3, 0}};
    };
    NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", mappings}}, 128, 36), folder.path());
    QImage frame;
    // The frames read by readers let go, and by the open ones at their last frame.
    long long decodedBefore = 0;
    std::map<NativeVideoUse, long long> decoded;
    for (int i = 0; i < 120; ++i) {
        compositor.render(host::NativeExportRender::frameTimeUs(i, 30), frame);
        for (int k = 0; k < 4; ++k) {
            if (const std::optional<int> expected = shown(k, i)) {
                ASSERT_EQ(stripNumberOf(frame, k), *expected) << i << " layer " << k;
            }
        }
        std::set<NativeVideoUse> open;
        for (const auto& [use, reader] : compositor.videos()) open.insert(use);
        ASSERT_EQ(open, readers(i)) << i;
        std::erase_if(decoded, [&](const auto& entry) {
            if (open.contains(entry.first)) return false;
            decodedBefore += entry.second;
            return true;
        });
        for (const auto& [use, reader] : compositor.videos()) {
            ASSERT_EQ(reader->readings(), 1) << i << " layer " << use.layer;
            decoded[use] = reader->framesRead();
        }
    }
    // Five readings of 60, 30, 30, 60 and 60 frames shown, each with its frames read ahead and
    // the one before its start.
    long long total = decodedBefore;
    for (const auto& [use, frames] : decoded) total += frames;
    EXPECT_LE(total, 240 + 5 * static_cast<long long>(SequentialVideoSource::ahead + 2));
}
