// The first frames of image clips in the exports of a fresh run: large pictures that load on the
// image cache's worker threads, the cache left asynchronous as the app leaves it.
#include "ExportDialogFixture.h"

#include "model/LibraryPaint.h"

#include <QRandomGenerator>

#include <cmath>
#include <tuple>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

constexpr int width = 320;
constexpr int height = 180;
constexpr qsizetype frameBytes = qsizetype(width) * height * 3;
constexpr int frames = 75;

const QRgb red = qRgb(0xC0, 0x20, 0x20);
const QRgb blue = qRgb(0x20, 0x20, 0xC0);
const QRgb green = qRgb(0x20, 0xC0, 0x20);
const QRgb yellow = qRgb(0xC0, 0xC0, 0x20);

// A 4000 × 3000 PNG of the colour with noise in the low bits of every channel: some 20 MB that
// take a good part of a second to decode.
void writeLargePicture(const QString& file, QRgb colour, quint32 seed) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 noise = random.generate();
            line[x] = qRgb(qRed(colour) ^ (noise & 15), qGreen(colour) ^ ((noise >> 4) & 15),
                           qBlue(colour) ^ ((noise >> 8) & 15));
        }
    }
    QDir().mkpath(QFileInfo(file).path());
    // The fastest compression: as slow to decode as any, quick to write.
    ASSERT_TRUE(image.save(file, "PNG", 80));
}

enum class Shown { black, red, blue, green, yellow, mixed };

std::string nameOf(Shown shown) {
    switch (shown) {
        case Shown::black:
            return "black";
        case Shown::red:
            return "red";
        case Shown::blue:
            return "blue";
        case Shown::green:
            return "green";
        case Shown::yellow:
            return "yellow";
        case Shown::mixed:
            break;
    }
    return "mixed";
}

// What a frame of packed RGB shows within columns [left, right): the picture whose colour its
// mean is near, else mixed.
Shown shownIn(const char* frame, int left, int right) {
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = left; x < right; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += static_cast<uchar>(frame[(qsizetype(y) * width + x) * 3 + c]);
    const double n = static_cast<double>(right - left) * height;
    // The pictures' noise adds 7.5 on average; the video has none.
    const std::tuple<Shown, QRgb, double> colours[] = {{Shown::black, qRgb(0, 0, 0), 0},
                                                       {Shown::red, red, 7.5},
                                                       {Shown::blue, blue, 7.5},
                                                       {Shown::green, green, 7.5},
                                                       {Shown::yellow, yellow, 0}};
    for (const auto& [shown, colour, base] : colours) {
        const double d = std::abs(sum[0] / n - qRed(colour) - base) + std::abs(sum[1] / n - qGreen(colour) - base) +
                         std::abs(sum[2] / n - qBlue(colour) - base);
        if (d < 40) return shown;
    }
    return Shown::mixed;
}

// The photos on the whole output, seen in the middle third; the library video on the left third,
// the library picture on the right one.
Shown videoIn(const char* frame) {
    return shownIn(frame, 10, 96);
}
Shown photosIn(const char* frame) {
    return shownIn(frame, 120, 200);
}
Shown itemIn(const char* frame) {
    return shownIn(frame, 230, 310);
}

double meanDifference(const char* a, const char* b) {
    qint64 sum = 0;
    for (qsizetype i = 0; i < frameBytes; ++i) sum += std::abs(static_cast<uchar>(a[i]) - static_cast<uchar>(b[i]));
    return static_cast<double>(sum) / static_cast<double>(frameBytes);
}

// The start time of every video frame of the file, in seconds.
std::vector<double> frameTimes(const QString& file) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of",
                              "csv=p=0", file});
    EXPECT_TRUE(ffprobe.waitForFinished(60'000));
    std::vector<double> times;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) times.push_back(line.trimmed().toDouble());
    return times;
}

// Every video frame of the file once, as packed RGB, whatever its timing.
QByteArray everyFrameRgb(const QString& file) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(60'000));
    return ffmpeg.readAllStandardOutput();
}

class ExportFirstPictures : public ExportDialogTest {
protected:
    // Over 2.5 s: a red photo from 0.5 s, followed on its layer by a blue one from 1.5 s, on the
    // whole output; from 1 s a yellow library video on the left third and a green library picture
    // on the right one.
    static void SetUpTestSuite() {
        pictures = new QTemporaryDir;
        makeMedia(pictures->filePath("wave.mp4"),
                  {"-f", "lavfi", "-i", "color=c=0xC0C020:s=320x180:r=30:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        writeLargePicture(pictures->filePath("red.png"), red, 1);
        writeLargePicture(pictures->filePath("blue.png"), blue, 2);
        writeLargePicture(pictures->filePath("leaf.png"), green, 3);
    }
    static void TearDownTestSuite() { delete std::exchange(pictures, nullptr); }

    void loadScene() {
        for (const auto& [name, path] : {std::pair{"red.png", "library/red.png"}, std::pair{"blue.png", "library/blue.png"},
                                         std::pair{"leaf.png", "collections/demo/leaf.png"},
                                         std::pair{"wave.mp4", "collections/demo/wave.mp4"}}) {
            QDir().mkpath(QFileInfo(media.filePath(path)).path());
            ASSERT_TRUE(QFile::copy(pictures->filePath(name), media.filePath(path)));
        }
        const std::vector<QuadMappingPtr> layers{
            QuadMapping::make({.id = "photos",
                               .paint = NonePaint::instance(),
                               .clips = {Clip::make({.id = "red", .start = 500ms, .length = 1s,
                                                     .paint = ImagePaint::make("library/red.png")}),
                                         Clip::make({.id = "blue", .start = 1500ms, .length = 1s,
                                                     .paint = ImagePaint::make("library/blue.png")})},
                               .outputId = "out-1"},
                              std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
            QuadMapping::make({.id = "item",
                               .paint = NonePaint::instance(),
                               .clips = {Clip::make({.id = "leaf", .start = 1s, .length = 1500ms,
                                                     .paint = LibraryPaint::make("demo/leaf", LibraryKind::image)})},
                               .outputId = "out-1"},
                              std::vector<QPointF>{{2 / 3.0, 0}, {1, 0}, {1, 1}, {2 / 3.0, 1}}),
            QuadMapping::make({.id = "wave",
                               .paint = NonePaint::instance(),
                               .clips = {Clip::make({.id = "wave", .start = 1s, .length = 1500ms,
                                                     .paint = LibraryPaint::make("demo/wave", LibraryKind::video),
                                                     .mediaDuration = 2s, .volume = 0})},
                               .outputId = "out-1"},
                              std::vector<QPointF>{{0, 0}, {1 / 3.0, 0}, {1 / 3.0, 1}, {0, 1}})};
        container.notifier(sceneProvider).load(
            Scene::make({.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(width, height)})},
                         .mappings = layers}));
    }

    QString exported(ExportMode mode, const QString& name) {
        const ExportProgress last = exportAs(mode, name);
        EXPECT_EQ(last.label, "Completed") << last.error.value_or("").toStdString();
        delete dialog.data();
        return out.filePath(name + ".mp4");
    }

    // The pictures, written once for every test.
    static inline QTemporaryDir* pictures = nullptr;
};

}  // namespace

TEST_F(ExportFirstPictures, PreciseExportsOfAFreshRunShowEveryPictureFromItsFirstFrameAndMatchTheNativeOne) {
    ASSERT_NO_FATAL_FAILURE(loadScene());
    // The video pool follows the output state, as under the editor screen.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    // The first before any picture was drawn or loaded.
    const QByteArray first = decodedRgb(exported(ExportMode::precise, "precise-1"));
    const QByteArray second = decodedRgb(exported(ExportMode::precise, "precise-2"));
    const QByteArray native = decodedRgb(exported(ExportMode::native, "native"));
    ASSERT_EQ(native.size(), frames * frameBytes);
    ASSERT_EQ(first.size(), native.size());
    ASSERT_EQ(second.size(), native.size());

    EXPECT_TRUE(first == second) << "two precise exports of one scene differ";
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE(i);
        const Shown photos = i < 15 ? Shown::black : i < 45 ? Shown::red : Shown::blue;
        const Shown item = i < 30 ? photos : Shown::green;
        const Shown video = i < 30 ? photos : Shown::yellow;
        const char* p = first.constData() + i * frameBytes;
        const char* n = native.constData() + i * frameBytes;
        EXPECT_EQ(nameOf(photosIn(p)), nameOf(photos));
        EXPECT_EQ(nameOf(itemIn(p)), nameOf(item));
        EXPECT_EQ(nameOf(videoIn(p)), nameOf(video));
        EXPECT_EQ(nameOf(photosIn(n)), nameOf(photos));
        EXPECT_EQ(nameOf(itemIn(n)), nameOf(item));
        EXPECT_EQ(nameOf(videoIn(n)), nameOf(video));
        EXPECT_LE(meanDifference(p, n), 2.0);
    }
}

TEST_F(ExportFirstPictures, ARealTimeExportOfAFreshRunWritesNoFrameWithoutItsPictures) {
    ASSERT_NO_FATAL_FAILURE(loadScene());
    // The video pool follows the output state, as under the editor screen.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    const QString file = exported(ExportMode::fast, "fast");
    const std::vector<double> times = frameTimes(file);
    const QByteArray rgb = everyFrameRgb(file);
    ASSERT_EQ(rgb.size(), static_cast<qsizetype>(times.size()) * frameBytes);
    ASSERT_FALSE(times.empty());

    // A frame's time is when it was captured as the timeline played, some way from the playhead it
    // shows: it shows what the timeline has a little before or after that time, never less.
    constexpr double slack = 0.2;
    const auto photosAt = [](double t) { return t < 0.5 ? Shown::black : t < 1.5 ? Shown::red : Shown::blue; };
    const auto itemAt = [&](double t) { return t < 1.0 ? photosAt(t) : Shown::green; };
    const auto videoAt = [&](double t) { return t < 1.0 ? photosAt(t) : Shown::yellow; };
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        SCOPED_TRACE(::testing::Message() << "frame " << i << " at " << t << " s");
        const char* frame = rgb.constData() + static_cast<qsizetype>(i) * frameBytes;
        const Shown photos = photosIn(frame);
        const Shown item = itemIn(frame);
        const Shown video = videoIn(frame);
        EXPECT_TRUE(photos == photosAt(t - slack) || photos == photosAt(t + slack)) << nameOf(photos);
        EXPECT_TRUE(item == itemAt(t - slack) || item == itemAt(t + slack)) << nameOf(item);
        EXPECT_TRUE(video == videoAt(t - slack) || video == videoAt(t + slack)) << nameOf(video);
    }
}
