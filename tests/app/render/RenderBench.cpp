// Frame times of the scene renderer: an output state drawn as a 1920 × 1080 OutputView into a
// QImage (raster engine) and into an OpenGL framebuffer (QPainter's OpenGL engine), cold (a new
// renderer and empty caches, images decoded on the spot) and warm (the next frames), while the
// scene's videos play. Beside it the host's GPU output renderer takes the same state, as a GPU
// output window gets it (setState, then drawFrame into a 1920 × 1080 framebuffer of an OpenGL 3.3
// core context), cold (a new renderer and sink each frame) and warm, and three 1920 × 1080 GPU
// output windows at once (frames per second of each; needs three such screens).
//
//   render_bench SCENE.json MEDIA_ROOT [benchmark flags]
//
// With BRIVON_BENCH_FRAMES set to a folder, the first frames are also saved there as PNG.
#include "BenchCpuTime.h"
#include "GlFrame.h"
#include "GpuOutputBench.h"
#include "TestSupport.h"

#include "l10n/AppLocalizations.h"
#include "model/Json.h"
#include "model/OutputState.h"
#include "model/SceneJsonReader.h"
#include "render/OutputRenderer.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace brivon;

namespace {

const QSize frameSize(1920, 1080);

OutputStatePtr shown;
VideoPool* pool = nullptr;
QString mediaRoot;
// `shown` as a GPU output window receives it.
QString gpuState;

std::shared_ptr<RenderContext> newContext() {
    auto context = std::make_shared<RenderContext>([](const QString& path) -> std::optional<QString> {
        if (path.contains("..")) return std::nullopt;
        return QDir(mediaRoot).filePath(path);
    });
    context->images().setSynchronous(true);
    return context;
}

// The app's players decode only while the app's renderer is measured.
void appVideosPlaying(bool playing) {
    brivon::testing::await(pool->sync(shown->scene, playing, {}, {}), std::chrono::seconds(30));
}

void paintInto(QPainter& painter, OutputRenderer& renderer) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.paint(painter, frameSize, shown, pool->players());
}

void rasterCold(benchmark::State& s) {
    appVideosPlaying(true);
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        auto context = newContext();
        OutputRenderer renderer(*context);
        QPainter painter(&image);
        paintInto(painter, renderer);
    }
}

void rasterWarm(benchmark::State& s) {
    appVideosPlaying(true);
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    auto context = newContext();
    OutputRenderer renderer(*context);
    {
        QPainter painter(&image);
        paintInto(painter, renderer);
    }
    for (auto _ : s) {
        QPainter painter(&image);
        paintInto(painter, renderer);
    }
}

void openGlCold(benchmark::State& s) {
    appVideosPlaying(true);
    brivon::testing::GlFrame frame(frameSize);
    if (!frame.isValid()) return s.SkipWithError("no OpenGL context");
    s.SetLabel(frame.renderer().toStdString());
    const bench::AllThreads cpu(s);
    for (auto _ : s) {
        auto context = newContext();
        OutputRenderer renderer(*context);
        frame.paint([&](QPainter& p) { paintInto(p, renderer); });
    }
}

void openGlWarm(benchmark::State& s) {
    appVideosPlaying(true);
    brivon::testing::GlFrame frame(frameSize);
    if (!frame.isValid()) return s.SkipWithError("no OpenGL context");
    s.SetLabel(frame.renderer().toStdString());
    auto context = newContext();
    OutputRenderer renderer(*context);
    frame.paint([&](QPainter& p) { paintInto(p, renderer); });
    const bench::AllThreads cpu(s);
    for (auto _ : s) frame.paint([&](QPainter& p) { paintInto(p, renderer); });
}

}  // namespace

BENCHMARK(rasterCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rasterWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openGlCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openGlWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s CENA.json RAIZ_DE_MIDIA [opções do benchmark]\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "[bench] cena ilegível: %s\n", argv[1]);
        return 2;
    }
    mediaRoot = QString::fromLocal8Bit(argv[2]);
    const AppLocalizations l10n(Language::en);
    const ScenePtr scene = sceneFromJson(decodeJson(file.readAll()), l10n);
    shown = OutputState::make({.scene = scene->resolveAt(Duration(0)), .playing = true});
    gpuState = QString::fromUtf8(encodeJson(shown->toJson()));
    RenderContext::registerAssetFonts(QStringLiteral(BRIVON_ASSETS));

    VideoPool videos(ffmpegPlayers([](const QString& path) -> std::optional<QString> { return QDir(mediaRoot).filePath(path); }));
    pool = &videos;
    brivon::testing::await(videos.sync(shown->scene, true, {}, {}), std::chrono::seconds(30));
    for (const VideoPlayerPtr& player : videos.players())
        if (!brivon::testing::runUntil([&] { return !player->currentFrame().isNull(); })) {
            std::fprintf(stderr, "[bench] vídeo sem quadros\n");
            return 1;
        }

    if (const QString folder = qEnvironmentVariable("BRIVON_BENCH_FRAMES"); !folder.isEmpty()) {
        auto context = newContext();
        OutputRenderer raster(*context);
        QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&image);
            paintInto(painter, raster);
        }
        image.save(QDir(folder).filePath("raster.png"));
        brivon::testing::GlFrame frame(frameSize);
        if (frame.isValid()) {
            OutputRenderer gl(*context);
            frame.paint([&](QPainter& p) { paintInto(p, gl); });
            frame.image().save(QDir(folder).filePath("opengl.png"));
        }
        bench::saveGpuOutputFrame(gpuState, mediaRoot, QDir(folder).filePath("gpu.png"));
    }

    bench::registerGpuOutputBenchmarks(gpuState, mediaRoot, [] { appVideosPlaying(false); });
    int benchArgc = argc - 2;
    std::vector<char*> benchArgv{argv[0]};
    for (int i = 3; i < argc; ++i) benchArgv.push_back(argv[i]);
    benchmark::Initialize(&benchArgc, benchArgv.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    videos.dispose();
    return 0;
}
