// The full timeline panel, 1600 pixels wide, through 600 ticks of the transport under the
// offscreen platform: 40 layer rows with 3 clips and 10 keyframe times each, and 6 audio tracks
// whose clips draw their waveforms. Each tick moves the playhead 16 ms while playing and paints
// what changed; the widgets made meanwhile are counted.
//
//   timeline_bench [benchmark flags]
#include "TestSupport.h"
#include "WidgetBenchmarkMain.h"

#include "audio/WaveformCache.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "editor/timeline/TimelineLane.h"
#include "editor/timeline/TimelinePanel.h"

#include <QScrollBar>
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "media/MediaStoreNotifier.h"
#include "state/Container.h"
#include "theme/BrivonTheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace brivon;
using namespace std::chrono_literals;

namespace {

// At 16 ms each, the ticks cover 9.6 seconds of the show.
constexpr int ticks = 600;
constexpr int layerRows = 40;
constexpr int tracks = 6;

// An audio file of the library with its peaks beside it, as the waveform cache keeps them.
QString audioFile(const QString& root, int number) {
    // The path returned is relative to the media root, as the scene stores it; files are written
    // through the absolute one.
    const QString path = QStringLiteral("library/track-%1.wav").arg(number);
    QDir(root).mkpath("library");
    // The temporary QFile creates the file empty and closes it at the end of the statement. The
    // samples are not needed, since the peaks are supplied below.
    QFile(QDir(root).filePath(path)).open(QIODevice::WriteOnly);
    auto waveform = std::make_shared<Waveform>();
    waveform->durationMs = 60'000;
    // The sine is scaled from -1..1 to 0..1, and the number shifts its phase, so each track gets a
    // different waveform.
    for (int i = 0; i < WaveformCache::peakCount; ++i) waveform->peaks.push_back(0.5 + 0.5 * std::sin(i * 0.05 + number));
    QFile peaks(QDir(root).filePath(path) + ".peaks.json");
    peaks.open(QIODevice::WriteOnly);
    // The local QFile flushes and closes on return, so the sidecar is complete before the panel
    // asks for it.
    peaks.write(WaveformCache::toJson(*waveform));
    return path;
}

ScenePtr benchScene(const QString& root) {
    std::vector<QuadMappingPtr> layers;
    for (int i = 0; i < layerRows; ++i) {
        std::vector<ClipPtr> clips;
        // Clips of a row start 20 s apart and last 15 s, so they never overlap: row 3 has them at
        // 3, 23 and 43 s, ending at 18, 38 and 58 s. The colour step times the highest row, 39,
        // still fits in 24 bits, so the alpha stays opaque.
        for (int c = 0; c < 3; ++c)
            clips.push_back(Clip::make({.id = QStringLiteral("c%1-%2").arg(i).arg(c),
                                        .start = Duration(std::chrono::seconds(c * 20 + i % 5)),
                                        .length = 15s,
                                        .paint = ColorPaint::make(0xFF000000u | static_cast<quint32>(i * 0x050A0F))}));
        std::vector<Keyframe> keyframes;
        // Keyframes lie 6 s apart and each row is shifted by 37 ms, at most 1443 ms for row 39, so
        // no two rows share a keyframe time. The values alternate between 0 and 1, which keeps the
        // opacity changing.
        for (int k = 0; k < 10; ++k)
            keyframes.push_back({.prop = AnimProp::opacity(), .time = Duration(std::chrono::milliseconds(k * 6000 + i * 37)), .value = static_cast<double>(k % 2)});
        layers.push_back(QuadMapping::make({.id = QStringLiteral("layer-%1").arg(i),
                                            .paint = ColorPaint::make(0xFF3366FF),
                                            .clips = clips,
                                            .keyframes = keyframes,
                                            .outputId = "out-1"},
                                           QuadMapping::defaultCorners()));
    }
    std::vector<AudioTrackPtr> audio;
    // Track t plays from t to t + 50 s, so all six have a clip under the playhead for the whole
    // measured stretch.
    for (int t = 0; t < tracks; ++t)
        audio.push_back(AudioTrack::make(
            {.id = QStringLiteral("track-%1").arg(t),
             .name = QStringLiteral("Track %1").arg(t),
             .clips = {AudioClip::make({.id = QStringLiteral("a%1").arg(t), .start = Duration(std::chrono::seconds(t)), .length = 50s,
                                        .path = audioFile(root, t)})}}));
    return Scene::defaultScene()->copyWith({.mappings = layers, .audioTracks = audio});
}

void TimelineFollowsThePlayhead(benchmark::State& state) {
    // Declared first so that it is destroyed last: the container and the window use files below
    // it.
    QTemporaryDir root;
    state::Container container({mediaRootProvider.overrideWithValue(root.path())});
    brivon::testing::await(container.notifier(mediaStoreProvider).init());
    container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
    container.notifier(sceneProvider).load(benchScene(root.path()));

    // Declared after the container, so the window and the panel it owns are gone before the
    // container the panel refers to.
    QWidget window;
    LocalizationScope::install(window, lookupAppLocalizations("en"));
    buildBrivonTheme().applyTo(window);
    window.resize(1600, 900);
    auto* panel = new TimelinePanel(container, false, true, &window);
    panel->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    // Scrolled to the bottom, where the audio tracks are; their waveforms arrive from the sidecars.
    panel->lanesBar()->setValue(panel->lanesBar()->maximum());
    // Gives the waveforms time to load and be drawn outside the measured loop.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    PlaybackNotifier& playback = container.notifier(playbackProvider);
    playback.play();
    qsizetype made = 0;
    for (auto _ : state) {
        // Counts the widgets below the window before and after the ticks, so the counter holds the
        // growth of the tree rather than its size.
        const qsizetype before = window.findChildren<QWidget*>().size();
        for (int tick = 0; tick < ticks; ++tick) {
            // Runs from 10,000 ms to 10,000 + 16 * 599 = 19,584 ms; the next iteration jumps back
            // and covers the same stretch.
            playback.seek(std::chrono::milliseconds(10'000 + 16 * tick));
            // Repaints are delivered here, so their cost falls inside the measured time.
            QCoreApplication::processEvents();
        }
        made += window.findChildren<QWidget*>().size() - before;
    }
    playback.pause();
    // The two flags turn the count into time per tick: an iteration of 1.2 s over 600 ticks gives
    // 0.002 s, whatever the number of iterations.
    state.counters["per_tick"] = benchmark::Counter(ticks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Summed over all iterations, not averaged.
    state.counters["widgets_made"] = static_cast<double>(made);
    state.counters["rows_made"] = panel->rowsMade();
    // Drawn once each when they arrived, not again per tick.
    int pictures = 0;
    // One picture per track adds up to 6; a higher sum means that waveforms were drawn again.
    for (int t = 0; t < tracks; ++t) pictures += panel->lane(QStringLiteral("track-%1").arg(t))->waveformPaints();
    state.counters["waveform_pictures"] = pictures;
}

// Wall time is used, so time spent waiting or on other threads counts as well.
BENCHMARK(TimelineFollowsThePlayhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return brivon::testing::runWidgetBenchmarks(argc, argv);
}
