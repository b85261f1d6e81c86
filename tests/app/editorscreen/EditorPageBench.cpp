// The editor page at 1600 × 1000 playing a scene with the real transport: the UI thread's busy
// milliseconds per tick (canvas, timeline, panels, scene synchronisation) in windows of 16 ms of
// wall time, in which the transport's ticks, the events they cause and the views' own frame
// timers run: the time spent delivering events, not the time the event loop sleeps. Prints the median, the 95th percentile and the worst
// tick. With BRIVON_BENCH_HIDE_CANVAS=1 the canvas view is hidden, which leaves everything but its
// painting.
//
//   editor_page_bench SCENE.json MEDIA_ROOT [TICKS]
#include "EditorPageRig.h"

#include "show/PlaybackNotifier.h"
#include "editor/canvas/MappingCanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Adds up the time spent delivering events, nested deliveries once.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ == 0) clock_.start();
        const bool handled = QApplication::notify(receiver, event);
        if (--depth_ == 0) busyNs += clock_.nsecsElapsed();
        return handled;
    }

    qint64 busyNs = 0;

private:
    int depth_ = 0;
    QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char** argv) {
    TimedApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s CENA.json RAIZ_DE_MIDIA [TIQUES]\n", argv[0]);
        return 2;
    }
    const int ticks = argc > 3 ? std::max(10, std::atoi(argv[3])) : 600;
    brivon::testing::EditorPageRig rig(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    rig.show(QSize(1600, 1000));
    // The videos open and the first pictures arrive before measuring.
    brivon::testing::EditorPageRig::settle(200);
    if (qEnvironmentVariableIntValue("BRIVON_BENCH_HIDE_CANVAS") == 1)
        for (brivon::MappingCanvas* canvas : rig.window.findChildren<brivon::MappingCanvas*>()) canvas->hide();

    brivon::PlaybackNotifier& playback = rig.container.notifier(brivon::playbackProvider);
    if (!playback.toggleLoop().loop) playback.toggleLoop();
    playback.seek(std::chrono::seconds(1));
    playback.play();
    std::vector<double> ms;
    ms.reserve(ticks);
    QElapsedTimer clock;
    for (int tick = 0; tick < ticks; ++tick) {
        clock.start();
        application.busyNs = 0;
        // Wakes the loop at the end of the window, whatever else is due.
        QTimer::singleShot(16, Qt::PreciseTimer, &application, [] {});
        while (clock.elapsed() < 16) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ms.push_back(static_cast<double>(application.busyNs) / 1e6);
    }
    playback.pause();
    std::sort(ms.begin(), ms.end());
    std::printf("ticks %d  median %.2f ms  p95 %.2f ms  worst %.2f ms\n", ticks, ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back());
    return 0;
}
