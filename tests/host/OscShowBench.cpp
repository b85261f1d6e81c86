// The OSC show mix against the whole application with out-1 on MON-2: the app's window, its
// editor on the typical scene, the projector drawn on the GPU (or by the app), a station and the
// OSC receiver. Prints the lag of a flood at the start, each minute's lag of the steady mix, the
// flood again at the end, and what the process used over the run. Run under the two-monitor Xvfb
// with the typical scene's media (make-media.sh):
//
//   xvfb-two-screens.sh run -- osc_show_bench SCENE MEDIA [SECONDS] [MINUTES] [gpu|app]
#include "OscShowMix.h"
#include "WholeAppBench.h"

#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "media/MediaStoreNotifier.h"
#include "model/Json.h"
#include "model/SceneJsonReader.h"
#include "net/StationServer.h"
#include "output/GlOutputView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace brivon;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong() / 1024;
    return 0;
}

int run(int argc, char** argv, const QString& sceneFile, const QString& media, double seconds, double minutes, bool gpu) {
    QApplication application(argc, argv);
    testing::WholeAppBench app(gpu, QSize(1600, 1000));
    if (!app.openNewProject(QStringLiteral("Show"))) return 1;
    state::Container& container = app.root()->container();
    // The scene's media where the app looks for it.
    const QString documents = container.read(mediaRootProvider);
    const QDir from(QDir(media).filePath(QStringLiteral("library")));
    const QDir to(QDir(documents).filePath(QStringLiteral("library")));
    QDir().mkpath(to.path());
    for (const QString& name : from.entryList(QDir::Files)) QFile::copy(from.filePath(name), to.filePath(name));
    QFile file(sceneFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "[bench] cena ilegível\n");
        return 1;
    }
    container.notifier(sceneProvider).load(sceneFromJson(decodeJson(file.readAll()), *lookupAppLocalizations(QStringLiteral("en"))));
    testing::settleEvents(300);

    StationServer station(StationServer::Services{.listenAddress = QHostAddress::LocalHost});
    station.start(QStringLiteral("Palco"), false, QStringLiteral("4821"));
    const quint16 port = testing::freeUdpPort();
    OscServer osc(container, nullptr);
    osc.start(port);
    if (!station.isRunning() || !osc.isListening()) {
        std::fprintf(stderr, "[bench] estação ou OSC sem porta\n");
        return 1;
    }
    std::printf("out-1 on MON-2 drawn %s\n", gpu ? "on the GPU" : "by the app");
    auto* view = app.outputs.window("out-1")->findChild<host::GlOutputView*>();
    const long long framesBefore = view ? view->framesDrawn() : 0;
    const long megabytesBefore = residentMegabytes();
    const double cpuBefore = cpuSeconds();
    const int status = testing::runShowMix(container, osc, port, seconds, minutes);
    std::printf("process: %.1f CPU-seconds, %ld → %ld MB resident", cpuSeconds() - cpuBefore, megabytesBefore,
                residentMegabytes());
    if (view) std::printf(", %lld frames on out-1", view->framesDrawn() - framesBefore);
    std::printf("\n");
    osc.dispose();
    station.dispose();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s CENA.json RAIZ_DE_MIDIA [SEGUNDOS] [MINUTOS] [gpu|app]\n", argv[0]);
        return 2;
    }
    // A home of its own: preferences, projects and the media folder start empty.
    QTemporaryDir home;
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath(QStringLiteral("config"))), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.filePath(QStringLiteral("data"))), 1);
    setenv("XDG_CACHE_HOME", qPrintable(home.filePath(QStringLiteral("cache"))), 1);
    const double seconds = argc > 3 ? std::max(0.5, std::atof(argv[3])) : 6.0;
    const double minutes = argc > 4 ? std::max(0.1, std::atof(argv[4])) : 15.0;
    const bool gpu = argc <= 5 || std::strcmp(argv[5], "app") != 0;
    return run(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), seconds, minutes, gpu);
}
