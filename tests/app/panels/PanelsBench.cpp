// The panels that follow the playhead, through 600 ticks of the transport under the offscreen
// platform: the layers panel over eight layers in two folders, and the properties panel of a
// selected eight-vertex layer with all four effects, animated opacity, rotation and a vertex, and
// four modulations following an analysed 60 s track. Each tick moves the playhead 16 ms and paints
// what changed.
//
//   panels_bench [benchmark flags]
#include "TestSupport.h"
#include "WidgetBenchmarkMain.h"

#include "audio/BrivonAudio.h"
#include "audio/TrackSignalsStore.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/ModulationPropUi.h"
#include "editor/panels/PropertiesPanel.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "media/MediaStoreNotifier.h"
#include "state/Container.h"
#include "theme/BrivonTheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace brivon;
using namespace std::chrono_literals;

namespace {

// One pass moves the playhead from 10 s to 10 s + 599 × 16 ms = 19.584 s, which stays inside the
// 60 s clip and between the keyframes at 0 s and 60 s.
constexpr int ticks = 600;
// Relative to the media root. The sidecar's name, the clip's path and the request for the signals
// are built from this one string and have to agree.
const QString song = QStringLiteral("library/song.wav");

// 60 s of a 110 Hz tone pulsing twice a second, analysed by the engine into the song's sidecar.
void analyseSong(const QString& root) {
    // QFile makes no folders, so library/ has to exist before the sidecar library/song.wav.signals
    // can be written there.
    QDir(root).mkpath("library");
    constexpr int rate = 44100;
    std::vector<float> samples(static_cast<std::size_t>(60 * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Each half second is loud for its first quarter second and ten times quieter for the
        // rest: t = 0.6 s leaves 0.1, amplitude 0.5; t = 0.8 s leaves 0.3, amplitude 0.05.
        samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 110 * t) * (std::fmod(t, 0.5) < 0.25 ? 1.0 : 0.1));
    }
    const QString pcm = QDir(root).filePath("song.pcm");
    QFile out(pcm);
    out.open(QIODevice::WriteOnly);
    // Raw floats without a header, which is why the sample rate is handed to the analysis
    // separately.
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * sizeof(float)));
    // Closing flushes what is still buffered; the analysis opens the file by its path and would
    // otherwise miss the end.
    out.close();
    if (BrivonAudio::analyzeFile(pcm, rate, QDir(root).filePath(song) + ".signals") <= 0) qFatal("analysis failed");
}

// Builds eight plain quads first and then replaces the last, cor-8, with the heavy layer that the
// benchmark selects.
ScenePtr benchScene() {
    std::vector<QuadMappingPtr> layers;
    for (int i = 1; i <= 8; ++i) {
        // Layers 1 to 3 go into pasta-1, 4 and 5 into pasta-2, 6 to 8 stay outside. The largest
        // colour, 8 × 0x1F2F3F = 0xF979F8, still fits in 24 bits, so the alpha of 0xFF is
        // untouched.
        auto layer = QuadMapping::make({.id = QString("cor-%1").arg(i),
                                        .paint = ColorPaint::make(0xFF000000u | static_cast<quint32>(i * 0x1F2F3F)),
                                        .groupId = i <= 3 ? std::optional<QString>("pasta-1")
                                                          : i <= 5 ? std::optional<QString>("pasta-2") : std::nullopt,
                                        .outputId = "out-1"},
                                       QuadMapping::defaultCorners());
        layers.push_back(layer);
    }
    std::vector<Modulation> modulations;
    const AnimProp props[] = {AnimProp::contentScale(), AnimProp::opacity(), AnimProp::strokeWidth(), AnimProp::glowRadius()};
    // Pairs the first four audio sources with four different properties, each over its own default
    // range for the add mode.
    for (int i = 0; i < 4; ++i) {
        const auto [min, max] = ModulationPropUi::defaultRange(props[i], ModulationMode::add);
        modulations.push_back(defaultModulation(QString("cor-8.mod%1").arg(i + 1), QString("audio-1"))
                                  .copyWith({.source = static_cast<AudioSource>(i), .prop = props[i], .min = min, .max = max}));
    }
    // Vertex 0 lies at (0.8, 0.5), so the x keyframed below starts at the shape's own value.
    std::vector<QPointF> octagon;
    for (int i = 0; i < 8; ++i)
        octagon.emplace_back(0.5 + 0.3 * std::cos(i * M_PI / 4), 0.5 + 0.3 * std::sin(i * M_PI / 4));
    const std::vector<Keyframe> keyframes{{AnimProp::opacity(), 0s, 1.0},           {AnimProp::contentRotation(), 0s, 0.0},
                                          {AnimProp::vertexX(0), 0s, 0.8},         {AnimProp::opacity(), 60s, 0.2},
                                          {AnimProp::contentRotation(), 60s, 180.0}, {AnimProp::vertexX(0), 60s, 0.9}};
    // copyWith gives a new mapping and leaves the old one as it was, so the result has to be put
    // back into the list.
    layers.back() = layers.back()->copyWith(
        {.shape = Shape::ofKind(ShapeKind::polygon, octagon),
         .keyframes = keyframes,
         .effects = LayerEffects{.stroke = StrokeEffect{}, .shadow = ShadowEffect{}, .glow = GlowEffect{}, .bevel = BevelEffect{}},
         .modulations = modulations});
    return Scene::defaultScene()->copyWith(
        {.mappings = layers,
         .groups = std::vector{LayerGroup::make({.id = "pasta-1", .name = "Stage"}), LayerGroup::make({.id = "pasta-2", .name = "Side"})},
         .audioTracks = std::vector{AudioTrack::make(
             {.id = "audio-1", .name = "Song", .clips = {AudioClip::make({.id = "ac-1", .start = 0s, .length = 60s, .path = song})}})}});
}

void PanelsFollowThePlayhead(benchmark::State& state) {
    // Declared before the container so that the folder outlives everything that reads from it.
    QTemporaryDir root;
    analyseSong(root.path());
    state::Container container({mediaRootProvider.overrideWithValue(root.path())});
    brivon::testing::await(container.notifier(mediaStoreProvider).init());
    container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
    container.notifier(sceneProvider).load(benchScene());
    // Waiting here keeps the loading of the signals out of the measured loop, and a run without
    // them stops instead of timing idle modulations.
    if (!brivon::testing::await(container.read(trackSignalsStoreProvider)->ensure(song))) qFatal("no signals");

    // Declared after the container: the window and the panels it owns go first, while the
    // container they were given still exists.
    QWidget window;
    LocalizationScope::install(window, lookupAppLocalizations("en"));
    buildBrivonTheme().applyTo(window);
    window.resize(1280, 800);
    auto* row = new QHBoxLayout(&window);
    auto* layers = new LayersPanel(container, &window);
    layers->setFixedWidth(320);
    row->addWidget(layers);
    row->addStretch();
    container.notifier(selectionProvider).select(QStringLiteral("cor-8"));
    auto* properties = new PropertiesPanel(container, &window);
    properties->setFixedWidth(280);
    row->addWidget(properties);
    window.show();
    // Gets the first showing and layout done before the clock starts.
    QCoreApplication::processEvents();
    if (properties->shownPage() != properties->layerPage()) qFatal("the properties panel shows no layer");

    PlaybackNotifier& playback = container.notifier(playbackProvider);
    for (auto _ : state) {
        for (int tick = 0; tick < ticks; ++tick) {
            // seek changes the state and processEvents delivers the repaints it caused, so both
            // fall into the measured time. Each new iteration jumps back to 10 s.
            playback.seek(std::chrono::milliseconds(10'000 + 16 * tick));
            QCoreApplication::processEvents();
        }
    }
    // Seconds per tick.
    state.counters["per_tick"] = benchmark::Counter(ticks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// With real time the per_tick counter divides wall-clock time: an iteration of 1.2 s gives 1.2 /
// 600 = 2 ms.
BENCHMARK(PanelsFollowThePlayhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return brivon::testing::runWidgetBenchmarks(argc, argv);
}
