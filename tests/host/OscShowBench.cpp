// The OSC show mix against the whole application with out-1 on MON-2: the app's window, its
// editor on the typical scene, the projector drawn on the GPU (or by the app), a station and the
// OSC receiver. Prints the lag of a flood at the start, each minute's lag of the steady mix, the
// flood again at the end, and what the process used over the run. Run under the two-monitor Xvfb
// with the typical scene's media (make-media.sh):
//
//   xvfb-two-screens.sh run -- osc_show_bench SCENE MEDIA [SECONDS] [MINUTES] [gpu|app] [live|screen|audio]
//
// With "live" the show is run as a live one: the live screen open over the editor, GO and the
// master fade pressed on it now and then ("screen" alone), and every layer with a property
// following live audio from the test sound server's inputs, the remapped mono one among them
// ("audio" alone; start the server and its sine first: audio-start.sh, audio-signal.sh).
#include "OscShowMix.h"
#include "WholeAppBench.h"

#include "audio/AudioInputController.h"
#include "audio/ModulationEnvelopesNotifier.h"
#include "editor/screen/LiveLauncher.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "live/LiveBigButton.h"
#include "live/LiveControls.h"
#include "live/LiveScreen.h"
#include "media/MediaStoreNotifier.h"
#include "model/Json.h"
#include "model/SceneJsonReader.h"
#include "net/StationServer.h"
#include "output/GlOutputView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <array>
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

// Two live-input tracks on the test server's inputs (the mono one a remapped source) and on every
// layer a property following one of them or the default input, bands and properties taken in turn.
ScenePtr withLiveAudio(const Scene& scene) {
    const auto track = [](const char* id, const char* device, const char* name) {
        return AudioTrack::make({.id = QString::fromLatin1(id), .name = QString::fromLatin1(name),
                                 .input = AudioTrackInput{.device = QString::fromLatin1(device),
                                                          .deviceName = QString::fromLatin1(name), .channels = {0}}});
    };
    const std::vector<AudioTrackPtr> tracks{track("in-l", "test_in", "Test Input"), track("in-mono", "test_in_mono", "Test Input Mono")};
    const std::array<std::optional<QString>, 3> followed{std::nullopt, QStringLiteral("in-l"), QStringLiteral("in-mono")};
    const std::array<AudioSource, 4> bands{AudioSource::level, AudioSource::bass, AudioSource::mid, AudioSource::high};
    // Opacity multiplied by the envelope, the others added to the base: scale +0.2, 15°, x 0.05.
    const std::array<std::pair<AnimProp, double>, 4> props{std::pair{AnimProp::opacity(), 1.0}, std::pair{AnimProp::contentScale(), 0.2},
                                                           std::pair{AnimProp::contentRotation(), 15.0}, std::pair{AnimProp::contentX(), 0.05}};
    std::vector<QuadMappingPtr> layers;
    for (std::size_t i = 0; i < scene.mappings.size(); ++i) {
        const auto& [prop, max] = props[i % props.size()];
        const Modulation modulation{.id = QStringLiteral("audio-%1").arg(i), .source = bands[i % bands.size()], .prop = prop,
                                    .mode = i % props.size() == 0 ? ModulationMode::set : ModulationMode::add,
                                    .min = i % props.size() == 0 ? 0.3 : 0.0, .max = max, .track = followed[i % followed.size()]};
        layers.push_back(scene.mappings[i]->copyWith({.modulations = std::vector<Modulation>{modulation}}));
    }
    return scene.copyWith({.mappings = layers, .audioTracks = tracks});
}

// The live input on, every source answered; false (and said why) when it does not come up.
bool startLiveInput(state::Container& container) {
    const QFuture<void> started = container.notifier(audioInputProvider).start();
    if (!testing::runUntil([&] { return started.isFinished(); })) return false;
    const AudioInputState& state = container.read(audioInputProvider);
    std::printf("live input %s:", state.status == AudioInputStatus::on ? "on" : "NOT on");
    for (auto it = state.sourceStatus.cbegin(); it != state.sourceStatus.cend(); ++it)
        std::printf(" \"%s\" %s", qPrintable(it.key()), qPrintable(it.value()));
    std::printf("; %zu modulations\n", container.read(sceneProvider)->modulations().size());
    if (state.status == AudioInputStatus::on) return true;
    std::fprintf(stderr, "[bench] entrada de áudio ao vivo não ligou\n");
    return false;
}

// The live screen over the editor, GO pressed on it every 7 s and the master fade every 19 s
// while `presses` lives; false (and said why) when the screen does not come up.
bool openLiveScreen(testing::WholeAppBench& app, state::Container& container, QObject& presses) {
    static_cast<void>(container.read(liveLauncherProvider)->open());
    LiveScreen* screen = nullptr;
    QWidget* window = app.main.surface()->window();
    if (!testing::runUntil([&] { return (screen = window->findChild<LiveScreen*>()) && screen->isVisible(); })) {
        std::fprintf(stderr, "[bench] tela ao vivo não abriu\n");
        return false;
    }
    const auto every = [&presses](int ms, LiveBigButton* button) {
        auto* timer = new QTimer(&presses);
        QObject::connect(timer, &QTimer::timeout, button, &QPushButton::click);
        timer->start(ms);
    };
    every(7000, screen->controls()->goButton());
    every(19000, screen->controls()->fadeButton());
    std::printf("live screen open, GO every 7 s and the master fade every 19 s on it\n");
    return true;
}

// What of a live show the run has besides the mix.
struct LiveParts {
    bool screen = false;
    bool audio = false;
};

int run(int argc, char** argv, const QString& sceneFile, const QString& media, double seconds, double minutes, bool gpu, LiveParts live) {
    QApplication application(argc, argv);
    testing::WholeAppBench app(gpu, QSize(1600, 1000));
    if (live.audio) app.openHostChannels();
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
    const ScenePtr scene = sceneFromJson(decodeJson(file.readAll()), *lookupAppLocalizations(QStringLiteral("en")));
    container.notifier(sceneProvider).load(live.audio ? withLiveAudio(*scene) : scene);
    testing::settleEvents(300);
    QObject presses;
    long long envelopeSteps = 0;
    state::Subscription stepped;
    if (live.audio) {
        if (!startLiveInput(container)) return 1;
        stepped = container.listen(modulationEnvelopesProvider, [&](const ModulationFrame&) { ++envelopeSteps; });
    }
    if (live.screen && !openLiveScreen(app, container, presses)) return 1;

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
    if (live.audio)
        std::printf(", %lld steps of the audio envelopes, live input %s at the end", envelopeSteps,
                    container.read(audioInputProvider).status == AudioInputStatus::on ? "on" : "NOT on");
    std::printf("\n");
    osc.dispose();
    station.dispose();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s CENA.json RAIZ_DE_MIDIA [SEGUNDOS] [MINUTOS] [gpu|app] [live|screen|audio]\n", argv[0]);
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
    const char* parts = argc > 6 ? argv[6] : "";
    const LiveParts live{.screen = !std::strcmp(parts, "live") || !std::strcmp(parts, "screen"),
                         .audio = !std::strcmp(parts, "live") || !std::strcmp(parts, "audio")};
    return run(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), seconds, minutes, gpu, live);
}
