#include "ExportTestSupport.h"

#include "export/VideoExporter.h"
#include "l10n/AppLocalizations.h"
#include "model/Scene.h"

#include <QTemporaryDir>
#include <QFuture>

#include <algorithm>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

constexpr int width = 64;
constexpr int height = 36;

// An export surface whose frames are drawn at once, at times the case sets: the drawn frame k
// (k ≥ 1) at k × period + jitter[k mod n], held up by `hiccupFor` from `hiccupAt` on. Capture n
// has the red level n.
struct PacedSurface {
    Duration period;
    std::vector<Duration> jitter{Duration(0)};
    Duration hiccupAt = Duration::max();
    Duration hiccupFor{0};
    qint64 drawn = 0;
    int captures = 0;

    Duration time() const {
        if (drawn == 0) return Duration(0);
        const Duration at = drawn * period + jitter[static_cast<std::size_t>(drawn) % jitter.size()];
        return at >= hiccupAt ? at + hiccupFor : at;
    }

    VideoExporter::Editor editor() {
        const auto ready = [] { return QtFuture::makeReadyFuture(); };
        return {.seek = [](Duration) {},
                .settle = [ready](Duration) { return ready(); },
                .play = [] {},
                .pause = [] {},
                .nextFrame = [this, ready] {
                    ++drawn;
                    return ready();
                },
                .capture = [this](const QSize& size) -> std::optional<QImage> {
                    QImage picture(size, QImage::Format_RGBA8888);
                    picture.fill(QColor(captures++ % 256, 0, 0));
                    return picture;
                },
                .clock = [this] { return time(); }};
    }
};

struct Exported {
    ExportProgress last;
    std::vector<qint64> timesMs;
    // The red level of each frame sent.
    std::vector<int> pictures;
};

ExportSettings realTime(int fps, Duration length) {
    return {.resolution = QSizeF(width, height), .fps = fps, .audioBitrateKbps = 0, .mode = ExportMode::fast, .end = length};
}

// A real time export of an empty scene into `path` through the host's end of `engine`.
ExportProgress exportWith(ui::UiEngine& engine, PacedSurface& surface, const ExportSettings& settings, const QString& path) {
    QTemporaryDir media;
    VideoExporter exporter(engine.appMessenger(), surface.editor(), lookupAppLocalizations("en"));
    std::optional<ExportProgress> last;
    QObject::connect(&exporter, &VideoExporter::progress, [&](const ExportProgress& record) {
        if (record.done) last = record;
    });
    exporter.run(media.path(), path, Scene::defaultScene(), settings);
    EXPECT_TRUE(runUntil([&] { return last.has_value(); }));
    return last.value_or(ExportProgress{});
}

// What the host is sent: the frames' times and pictures; every call succeeds.
Exported sentOf(PacedSurface& surface, const ExportSettings& settings) {
    ui::UiEngine engine(QStringLiteral("real-time-export"), {});
    ui::MethodChannel host(QStringLiteral("app.brivon/export"), engine.hostMessenger());
    Exported sent;
    host.setMethodCallHandler([&sent](ui::MethodCall call, ui::MethodResponder respond) {
        if (call.method == u"appendFrame") {
            sent.timesMs.push_back(call.arguments.value(QStringLiteral("timeMs")).asInt().value_or(-1));
            sent.pictures.push_back(static_cast<uchar>(call.arguments.value(QStringLiteral("rgba")).asBytes().value_or("?").at(0)));
        }
        respond.success();
    });
    sent.last = exportWith(engine, surface, settings, QStringLiteral("/unused.mp4"));
    return sent;
}

// When the video frames of a file are shown, in its stream's time base, in order.
std::vector<qint64> shownTimes(const QString& file) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pts", "-of", "csv=p=0", file});
    EXPECT_TRUE(ffprobe.waitForFinished(60'000));
    std::vector<qint64> times;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) times.push_back(line.trimmed().toLongLong());
    std::ranges::sort(times);
    return times;
}

}  // namespace

// Captures paced as the timeline draws, late by a few milliseconds: where they keep up, every frame
// of the range is written, the last one too; where they stop short, the last capture is written
// once more on the range's last frame.
TEST(RealTimeExport, PacedCapturesFillTheRangeToItsLastFrame) {
    struct Case {
        const char* name;
        int fps;
        Duration length;
        PacedSurface surface;
        qint64 frames;  // sent
        bool repeated;  // the last capture sent once more
    };
    const std::vector<Case> cases{
        {"60 Hz, 30 fps, 4.5 s", 30, 4500ms, {.period = 16667us, .jitter = {0ms, 2ms, 5ms, 1ms}}, 135, false},
        {"120 Hz, 60 fps, 1 s", 60, 1s, {.period = 8333us, .jitter = {0ms, 1ms, 3ms, 0ms, 2ms}}, 60, false},
        {"60 Hz, 24 fps, 2.5 s", 24, 2500ms, {.period = 16667us, .jitter = {3ms, 0ms, 4ms}}, 60, false},
        {"240 Hz, 30 fps, 1 s", 30, 1s, {.period = 4ms, .jitter = {0ms, 1ms, 3ms}}, 30, false},
        // The last capture lands in the range's last half frame.
        {"a hiccup before the end", 30, 1s, {.period = 8333us, .hiccupAt = 950ms, .hiccupFor = 40ms}, 30, false},
        {"stalled after five", 60, 1s, {.period = 16667us, .hiccupAt = 90ms, .hiccupFor = 10s}, 7, true},
        {"slower than the rate", 24, 2500ms, {.period = 100ms}, 26, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacedSurface surface = c.surface;
        const Exported sent = sentOf(surface, realTime(c.fps, c.length));
        EXPECT_EQ(sent.last.label, "Completed") << sent.last.error.value_or("").toStdString();
        EXPECT_EQ(static_cast<qint64>(sent.timesMs.size()), c.frames);
        if (sent.timesMs.empty()) continue;
        const ExportFrameGrid grid(c.fps);
        const qint64 count = grid.frameCount(c.length);
        EXPECT_EQ(grid.frameOf(sent.timesMs.back(), -1), count - 1);
        // Each frame once, in order.
        for (std::size_t i = 1; i < sent.timesMs.size(); ++i)
            EXPECT_GT(grid.frameOf(sent.timesMs[i], -1), grid.frameOf(sent.timesMs[i - 1], -1)) << i;
        const std::size_t n = sent.pictures.size();
        EXPECT_EQ(n >= 2 && sent.pictures[n - 1] == sent.pictures[n - 2], c.repeated);
    }
}

// The video of a real time file lasts its range, however its captures came: each frame lasts
// until the next one, the last capture to the range's end.
TEST(RealTimeExport, TheFilesVideoLastsTheWholeRange) {
    struct Case {
        const char* name;
        int fps;
        PacedSurface surface;
    };
    const std::vector<Case> cases{
        // Where the frames came apart, the last ones decode far before they show.
        {"stalled after three", 60, {.period = 16667us, .hiccupAt = 58ms, .hiccupFor = 10s}},
        {"stalled after five", 60, {.period = 16667us, .hiccupAt = 90ms, .hiccupFor = 10s}},
        {"a capture every fourth frame", 30, {.period = 130ms, .jitter = {0ms, 7ms}}},
    };
    QTemporaryDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::UiEngine engine(QStringLiteral("real-time-file"), {});
        host::VideoExportPlugin plugin(engine.hostMessenger(), hangBound);
        PacedSurface surface = c.surface;
        const QString file = out.filePath(QString::fromLatin1(c.name) + ".mp4");
        const ExportProgress last = exportWith(engine, surface, realTime(c.fps, 1s), file);
        ASSERT_EQ(last.label, "Completed") << last.error.value_or("").toStdString();

        const QJsonObject video = probe(file).stream("video");
        EXPECT_DOUBLE_EQ(video.value("duration").toString().toDouble(), 1.0);
        EXPECT_EQ(video.value("nb_read_frames").toString().toInt(), surface.captures + 1);
        // The last capture once more on the range's last frame.
        const qint64 frame = video.value("time_base").toString().section('/', 1).toLongLong() / c.fps;
        const std::vector<qint64> shown = shownTimes(file);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), 0);
        EXPECT_EQ(shown.back(), (c.fps - 1) * frame);
    }
}
