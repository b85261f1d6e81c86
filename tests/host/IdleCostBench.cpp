// What one output window costs at rest: CPU-seconds of the whole process (its GL threads included)
// over a window of seconds, with out-1 on MON-2 drawn on the GPU and drawn by the app, side by side:
// at the projects screen with no project open, in the editor with eight still colour quads paused,
// and the same scene playing (looping). Each measurement runs in a child process of its own with
// a fresh home folder. Run under the two-monitor Xvfb:
//
//   xvfb-two-screens.sh run -- idle_cost_bench [SECONDS]
#include "WholeAppBench.h"

#include "model/PaintSource.h"
#include "output/GlOutputView.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace brivon;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The event loop, sleeping between events, for that long.
void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One measurement: prints "cpu SECONDS".
int measure(int argc, char** argv, const QString& scene, bool gpu, int seconds) {
    QApplication application(argc, argv);
    testing::WholeAppBench app(gpu, QSize(1280, 800));
    if (!app.started()) return 1;
    if (scene != QLatin1String("projects")) {
        if (!app.openNewProject(QStringLiteral("Idle"))) return 1;
        state::Container& container = app.root()->container();
        SceneNotifier& edits = container.notifier(sceneProvider);
        for (int i = 0; i < 8; ++i) edits.add(ColorPaint::make(0xFF000000u | (0x1F3F7Fu * static_cast<unsigned>(i + 1))));
        if (scene == QLatin1String("playing")) {
            PlaybackNotifier& playback = container.notifier(playbackProvider);
            if (!playback.toggleLoop().loop) playback.toggleLoop();
            playback.play();
        }
    }
    // Windows mapped, first frames drawn, the project written.
    waitFor(3000);
    auto* gl = app.outputs.window("out-1")->findChild<host::GlOutputView*>();
    const long long framesBefore = gl ? gl->framesDrawn() : 0;
    const double before = cpuSeconds();
    waitFor(seconds * 1000);
    const double used = cpuSeconds() - before;
    if (gl) std::fprintf(stderr, "[bench] %s: %lld quadros na saída\n", qPrintable(scene), gl->framesDrawn() - framesBefore);
    std::printf("cpu %.2f\n", used);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--one") == 0)
        return measure(argc, argv, QString::fromLatin1(argv[2]), std::strcmp(argv[3], "gpu") == 0, std::atoi(argv[4]));

    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
    std::printf("CPU-seconds per %d s, one output window (out-1 on MON-2, 1280 x 720)\n", seconds);
    std::printf("%-10s %10s %10s\n", "scene", "GPU", "app-drawn");
    for (const char* scene : {"projects", "paused", "playing"}) {
        std::printf("%-10s", scene);
        for (const char* output : {"gpu", "app"}) {
            QTemporaryDir home;
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home.path());
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--one"), QString::fromLatin1(scene), QString::fromLatin1(output), QString::number(seconds)});
            child.waitForFinished(-1);
            const QByteArray out = child.readAllStandardOutput();
            const qsizetype at = out.lastIndexOf("cpu ");
            std::printf(" %10s", at < 0 ? "falhou" : out.mid(at + 4).trimmed().constData());
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}
