#include "GpuOutputBench.h"

#include "BenchCpuTime.h"
#include "GlTarget.h"

#include "GlOutputRenderer.h"
#include "output/GlOutputSink.h"
#include "output/OutputFramePacer.h"
#include "output/OutputWindow.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace brivon::bench {

namespace {

using Clock = std::chrono::steady_clock;

const QSize frameSize(1920, 1080);

// A renderer with its sink, as the host makes them for a window, drawing into `target`.
struct GpuOutput {
    GpuOutput(testing::GlTarget& target, const QString& state, const QString& mediaRoot)
        : target(target),
          state(state),
          renderer(std::make_shared<GlOutputRenderer>([mediaRoot] { return mediaRoot; })),
          sink(renderer, nullptr) {
        target.makeCurrent();
        ready = renderer->initGl(target.context());
    }
    ~GpuOutput() {
        target.makeCurrent();
        renderer->releaseGl();
    }
    GpuOutput(const GpuOutput&) = delete;
    GpuOutput& operator=(const GpuOutput&) = delete;

    // `resend`: the state goes to the sink again before the frame, as if it had changed.
    void frame(bool resend = true) {
        if (resend || !sent) sink.send(state);
        sent = true;
        target.makeCurrent();
        renderer->drawFrame(0, target.fbo(), frameSize);
        target.finish();
    }
    // Until its videos have pictures: 1.5 s and 10 frames at least.
    void warmUp() {
        const auto start = Clock::now();
        for (int frames = 0; frames < 10 || Clock::now() - start < std::chrono::milliseconds(1500); ++frames) frame();
    }

    testing::GlTarget& target;
    const QString state;
    std::shared_ptr<GlOutputRenderer> renderer;
    host::GlOutputSink sink;
    bool ready = false;
    bool sent = false;
};

void gpuCold(benchmark::State& s, const QString& state, const QString& mediaRoot) {
    testing::GlTarget target(frameSize);
    if (!target.isValid()) return s.SkipWithError("no OpenGL 3.3 core context");
    const AllThreads cpu(s);
    for (auto _ : s) {
        // Building the programs belongs to opening a window, not to a frame.
        s.PauseTiming();
        auto output = std::make_unique<GpuOutput>(target, state, mediaRoot);
        s.ResumeTiming();
        output->frame();
        s.PauseTiming();
        output.reset();
        s.ResumeTiming();
    }
}

// Warm frames of a state taken once, as the scene synchronisation sends a state only when it
// changes; `gpuWarmResent` hands the same state to the sink before every frame.
void warmFrames(benchmark::State& s, const QString& state, const QString& mediaRoot, bool resend) {
    testing::GlTarget target(frameSize);
    if (!target.isValid()) return s.SkipWithError("no OpenGL 3.3 core context");
    GpuOutput output(target, state, mediaRoot);
    if (!output.ready) return s.SkipWithError("programs did not build");
    output.warmUp();
    const AllThreads cpu(s);
    for (auto _ : s) output.frame(resend);
}

void gpuWarm(benchmark::State& s, const QString& state, const QString& mediaRoot) {
    warmFrames(s, state, mediaRoot, false);
}

void gpuWarmResent(benchmark::State& s, const QString& state, const QString& mediaRoot) {
    warmFrames(s, state, mediaRoot, true);
}

void runEventsFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// One output window as the host opens it on a screen, counting the frames it shows.
struct Window {
    Window(QScreen* screen, int index, host::OutputFramePacer& pacer, const QString& mediaRoot)
        : sink(std::make_shared<GlOutputRenderer>([mediaRoot] { return mediaRoot; }), &pacer) {
        std::unique_ptr<QWidget> view = sink.createView();
        QObject::connect(static_cast<QOpenGLWidget*>(view.get()), &QOpenGLWidget::frameSwapped,
                         [this] { ++frames; });
        window = std::make_unique<host::OutputWindow>(QStringLiteral("out-%1").arg(index + 1), screen, std::move(view));
        window->showFullScreen();
    }

    // The sink outlives its window, as in the host.
    host::GlOutputSink sink;
    std::unique_ptr<host::OutputWindow> window;
    long long frames = 0;
};

// Frames per second that each of three 1920 × 1080 output windows shows, all paced by the host's
// one 60 Hz timer on the main thread; one second per iteration.
void gpuThreeWindows(benchmark::State& s, const QString& state, const QString& mediaRoot) {
    std::vector<QScreen*> screens;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->size() == frameSize) screens.push_back(screen);
    if (screens.size() < 3)
        return s.SkipWithError("needs three 1920 x 1080 screens (XVFB_MONITORS=\"1920x1080 1920x1080 1920x1080\")");
    host::OutputFramePacer pacer;
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < 3; ++i) {
        windows.push_back(std::make_unique<Window>(screens[static_cast<std::size_t>(i)], i, pacer, mediaRoot));
        windows.back()->sink.send(state);
    }
    // Until the videos have pictures.
    runEventsFor(std::chrono::milliseconds(2000));
    for (auto& window : windows) window->frames = 0;
    const auto start = Clock::now();
    const AllThreads cpu(s);
    for (auto _ : s) runEventsFor(std::chrono::milliseconds(1000));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto [slowest, fastest] = std::minmax_element(
        windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a->frames < b->frames; });
    s.counters["fps_slowest"] = static_cast<double>((*slowest)->frames) / seconds;
    s.counters["fps_fastest"] = static_cast<double>((*fastest)->frames) / seconds;
}

}  // namespace

void registerGpuOutputBenchmarks(const QString& state, const QString& mediaRoot, std::function<void()> quietOthers) {
    const auto add = [&](const char* name, void (*run)(benchmark::State&, const QString&, const QString&)) {
        return benchmark::RegisterBenchmark(name, [=](benchmark::State& s) {
                   if (quietOthers) quietOthers();
                   run(s, state, mediaRoot);
               })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("gpuCold", gpuCold);
    add("gpuWarm", gpuWarm);
    add("gpuWarmResent", gpuWarmResent);
    add("gpuThreeWindows", gpuThreeWindows)->Iterations(5);
}

void saveGpuOutputFrame(const QString& state, const QString& mediaRoot, const QString& file) {
    testing::GlTarget target(frameSize);
    if (!target.isValid()) return;
    GpuOutput output(target, state, mediaRoot);
    output.warmUp();
    target.read().save(file);
}

}  // namespace brivon::bench
