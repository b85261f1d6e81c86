// Frame times of the scene renderer: an output state drawn as a 1920 × 1080 OutputView into a
// QImage (raster engine) and into an OpenGL framebuffer (QPainter's OpenGL engine), cold (a new
// renderer and empty caches, images decoded on the spot) and warm (the next frames), while the
// scene's videos play. Beside it the host's GPU output renderer takes the same state, as a GPU
// output window gets it (setState, then drawFrame into a 1920 × 1080 framebuffer of an OpenGL 3.3
// core context), cold (a new renderer and sink each frame) and warm.
//
//   render_bench SCENE.json MEDIA_ROOT [benchmark flags]
//
// With BRIVON_BENCH_FRAMES set to a folder, the first frames are also saved there as PNG.
#include "GlFrame.h"
#include "GlTarget.h"
#include "TestSupport.h"

#include "l10n/AppLocalizations.h"
#include "model/Json.h"
#include "model/OutputState.h"
#include "model/SceneJsonReader.h"
#include "render/OutputRenderer.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"

#include "GlOutputRenderer.h"
#include "output/GlOutputSink.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

#include <sys/resource.h>

using namespace brivon;

namespace {

const QSize frameSize(1920, 1080);

// CPU time of every thread of the process (the software rasteriser's included), which a heavy
// load on the machine stretches far less than the wall-clock time.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Reports the CPU time of all threads per frame as "all_threads_ms".
class AllThreads {
public:
    explicit AllThreads(benchmark::State& s) : s_(s), start_(processCpuMs()) {}
    ~AllThreads() {
        if (s_.iterations() > 0)
            s_.counters["all_threads_ms"] = (processCpuMs() - start_) / static_cast<double>(s_.iterations());
    }

private:
    benchmark::State& s_;
    double start_;
};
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

void paintInto(QPainter& painter, OutputRenderer& renderer) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.paint(painter, frameSize, shown, pool->players());
}

void rasterCold(benchmark::State& s) {
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        auto context = newContext();
        OutputRenderer renderer(*context);
        QPainter painter(&image);
        paintInto(painter, renderer);
    }
}

void rasterWarm(benchmark::State& s) {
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
    brivon::testing::GlFrame frame(frameSize);
    if (!frame.isValid()) return s.SkipWithError("no OpenGL context");
    s.SetLabel(frame.renderer().toStdString());
    const AllThreads cpu(s);
    for (auto _ : s) {
        auto context = newContext();
        OutputRenderer renderer(*context);
        frame.paint([&](QPainter& p) { paintInto(p, renderer); });
    }
}

void openGlWarm(benchmark::State& s) {
    brivon::testing::GlFrame frame(frameSize);
    if (!frame.isValid()) return s.SkipWithError("no OpenGL context");
    s.SetLabel(frame.renderer().toStdString());
    auto context = newContext();
    OutputRenderer renderer(*context);
    frame.paint([&](QPainter& p) { paintInto(p, renderer); });
    const AllThreads cpu(s);
    for (auto _ : s) frame.paint([&](QPainter& p) { paintInto(p, renderer); });
}

// A renderer with its sink, as the host makes them for a window, drawing into `target`.
struct GpuOutput {
    explicit GpuOutput(brivon::testing::GlTarget& target)
        : target(target), renderer(std::make_shared<GlOutputRenderer>([] { return mediaRoot; })), sink(renderer, nullptr) {
        target.makeCurrent();
        ready = renderer->initGl(target.context());
    }
    ~GpuOutput() {
        target.makeCurrent();
        renderer->releaseGl();
    }
    void frame() {
        sink.send(gpuState);
        target.makeCurrent();
        renderer->drawFrame(0, target.fbo(), frameSize);
        target.finish();
    }
    // Until its videos have pictures: 1.5 s and 10 frames at least.
    void warmUp() {
        const auto start = std::chrono::steady_clock::now();
        for (int frames = 0; frames < 10 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500);
             ++frames)
            frame();
    }

    brivon::testing::GlTarget& target;
    std::shared_ptr<GlOutputRenderer> renderer;
    host::GlOutputSink sink;
    bool ready = false;
};

void gpuCold(benchmark::State& s) {
    brivon::testing::GlTarget target(frameSize);
    if (!target.isValid()) return s.SkipWithError("no OpenGL 3.3 core context");
    const AllThreads cpu(s);
    for (auto _ : s) {
        // Building the programs belongs to opening a window, not to a frame.
        s.PauseTiming();
        auto output = std::make_unique<GpuOutput>(target);
        s.ResumeTiming();
        output->frame();
        s.PauseTiming();
        output.reset();
        s.ResumeTiming();
    }
}

void gpuWarm(benchmark::State& s) {
    brivon::testing::GlTarget target(frameSize);
    if (!target.isValid()) return s.SkipWithError("no OpenGL 3.3 core context");
    GpuOutput output(target);
    if (!output.ready) return s.SkipWithError("programs did not build");
    output.warmUp();
    const AllThreads cpu(s);
    for (auto _ : s) output.frame();
}

}  // namespace

BENCHMARK(rasterCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rasterWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openGlCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openGlWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gpuCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gpuWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        brivon::testing::GlTarget target(frameSize);
        if (target.isValid()) {
            GpuOutput output(target);
            output.warmUp();
            target.read().save(QDir(folder).filePath("gpu.png"));
        }
    }

    int benchArgc = argc - 2;
    std::vector<char*> benchArgv{argv[0]};
    for (int i = 3; i < argc; ++i) benchArgv.push_back(argv[i]);
    benchmark::Initialize(&benchArgc, benchArgv.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    videos.dispose();
    return 0;
}
