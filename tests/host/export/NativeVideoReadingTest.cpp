// How the native compositor reads the videos of a scene: one reader for each use of a file, each
// reading forward once, and the frame of each export time.
#include "NumberedVideo.h"

#include "export/NativeExportRender.h"
#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace brivon;

namespace {

const Json wholeFrame = Json::array({{0, 0}, {1, 0}, {1, 1}, {0, 1}});

Json videoPaintOf(const char* path) {
    return {{"type", "video"}, {"path", path}};
}

Json videoLayerOf(const char* id, Json paint, Json clips = Json::array()) {
    return {{"id", id}, {"shape", {{"kind", "quad"}, {"vertices", wholeFrame}}}, {"paint", std::move(paint)}, {"clips", std::move(clips)}};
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
        const bool early = i < 60;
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
