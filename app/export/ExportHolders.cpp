/*
 * Holds what an export has chosen and derives from it the state its surface draws. The playhead
 * scene is first cut to one output and rid of the missing media, then given its modulations, and
 * last its resolution and a zero transition. Each step works on the result of the one before, so
 * their order matters.
 */
#include "ExportHolders.h"

#include "ExportMissingMedia.h"
#include "audio/TrackSignalsStore.h"
#include "show/DerivedScenes.h"
#include "show/ExportingNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SelectedOutputNotifier.h"
#include "model/ModulationEnvelopes.h"
#include "model/SceneTrackModulation.h"

namespace brivon {

const state::StateProvider<std::optional<QSizeF>> exportResolutionProvider{"exportResolution", std::nullopt};
const state::StateProvider<std::optional<QString>> exportOutputProvider{"exportOutput", std::nullopt};
const state::StateProvider<QStringList> exportMissingMediaProvider{"exportMissingMedia", QStringList()};

const state::Provider<OutputStatePtr> exportSurfaceStateProvider{"exportSurfaceState", [](state::Ref& ref) -> OutputStatePtr {
    // Returns before the other providers are watched, so nothing is resolved while no export runs.
    if (!ref.watch(exportingProvider)) return nullptr;
    const OutputStatePtr output = ref.watch(outputStateProvider);
    const std::optional<QString> exported = ref.watch(exportOutputProvider);
    // The show at a master level of 1, as the native export draws it.
    ScenePtr scene = withoutMedia(ref.watch(playheadSceneProvider)->forOutput(exported.value_or(ref.watch(selectedOutputProvider))),
                                  ref.watch(exportMissingMediaProvider));
    // Asked of the reduced scene: when no remaining layer follows a track, the signals and the
    // playback time are not read at all.
    if (followsTracks(*scene)) {
        const TrackSignalsView store = ref.watch(trackSignalsProvider);
        const Duration t = ref.watch(playbackProvider).time;
        const QHash<QString, double> envelopes =
            trackEnvelopes(*scene, t, [&store](const QString& path) { return store->peek(path); });
        scene = scene->withModulations(ModulationEnvelopes(envelopes));
    }
    // With no resolution chosen the scene keeps its own.
    const std::optional<QSizeF> resolution = ref.watch(exportResolutionProvider);
    // Each frame as the timeline has it at its time: no fade of the outputs' own runs on the clock.
    scene = scene->copyWith({.transition = Duration(0), .resolution = resolution.value_or(scene->resolution())});
    // Mode and playing are fixed here, whatever the live output is doing; only the video positions
    // and the set of videos played once are taken over from it.
    return OutputState::make({.scene = scene, .mode = OutputMode::normal, .playing = false,
                              .videoPositions = output->videoPositions,
                              .videosPlayedOnce = output->videosPlayedOnce});
}};

}  // namespace brivon
