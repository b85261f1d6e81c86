// The editor page at 1600 × 1000 playing a scene: the UI thread's milliseconds per tick (canvas,
// timeline, panels, scene synchronisation), each tick a 16 ms step of the playhead and the events
// it causes. Prints the median, the 95th percentile and the worst tick. With
// BRIVON_BENCH_HIDE_CANVAS=1 the canvas view is hidden, which leaves everything but its painting.
//
//   editor_page_bench SCENE.json MEDIA_ROOT [TICKS]
#include "EditorPageRig.h"

#include "show/PlaybackNotifier.h"
#include "editor/canvas/MappingCanvas.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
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
    playback.play();
    std::vector<double> ms;
    ms.reserve(ticks);
    QElapsedTimer clock;
    for (int tick = 0; tick < ticks; ++tick) {
        clock.start();
        playback.seek(std::chrono::milliseconds(1000 + 16 * tick));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    playback.pause();
    std::sort(ms.begin(), ms.end());
    std::printf("ticks %d  median %.2f ms  p95 %.2f ms  worst %.2f ms\n", ticks, ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back());
    return 0;
}
