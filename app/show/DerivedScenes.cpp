#include "DerivedScenes.h"

#include "EditorClock.h"
#include "ExportingNotifier.h"
#include "MasterNotifier.h"
#include "OutputModeNotifier.h"
#include "PlaybackNotifier.h"
#include "SceneNotifier.h"
#include "SelectedOutputNotifier.h"
#include "audio/AudioInputController.h"
#include "audio/ModulationEnvelopesNotifier.h"
#include "audio/TrackSignalsStore.h"
#include "model/SceneTrackModulation.h"
#include "render/SeamCues.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr qint64 positionStepMs = 500;
constexpr double clockOriginStepMs = 20;
// Videos whose clip starts this soon are opened ahead and held still at its in-point, so that
// they show at once and sound from the in-point on.
constexpr Duration preRoll = std::chrono::seconds(1);

// The video a clip plays: a file path or an asset path; empty for anything else.
QString videoKey(const PaintSource& paint) {
    if (const auto* video = paint.as<VideoPaint>()) return video->path;
    if (const auto* asset = paint.as<AssetVideoPaint>()) return asset->asset;
    return {};
}

// Where a playing clip's video is at t, as the outputs get it: floored to a step, so the state
// changes only twice a second, but never below where the video's run began (play, a seek, the
// clip's start, a loop of the clip). Each new value is thus true when it appears, and outputs run
// on from it until the next one. Outputs take a repeated value for the same run going on, so the
// value's last bit follows the transport's run: even in one run, odd in the next. A run that
// starts where the values of the last one stood (a wrap just after the video's own loop, a clip
// shorter than a step, a seek back to the last step) still gives a new value, at most 1 ms ahead.
qint64 playingPositionMs(const Clip& clip, Duration t, Duration origin, std::uint64_t runs) {
    const Duration now = clip.mediaPositionAt(t);
    const Duration runStart = std::min(std::max(origin, clip.start), t);
    Duration startMedia = clip.mediaPositionAt(runStart);
    const bool wrapped = startMedia > now || (clip.loop && clip.mediaDuration && clip.trimStart < *clip.mediaDuration &&
                                              scaleDuration(t - runStart, clip.playbackSpeed()) >= *clip.mediaDuration - clip.trimStart);
    if (wrapped) startMedia = clip.trimStart;
    const qint64 ms = now.count() / 1000;
    const qint64 value = std::max<qint64>(ms / positionStepMs * positionStepMs, startMedia.count() / 1000);
    return value + ((static_cast<std::uint64_t>(value) ^ runs) & 1);
}

// The first clip of the layer that starts after t and no later than t + preRoll; with a looping
// timeline (wrapAt its length, else zero), the span past its end goes on from 0. A plain duration,
// not an optional: GCC 12 takes the optional's guarded read for one of uninitialised storage.
ClipPtr clipStartingSoon(const QuadMapping& layer, Duration t, Duration wrapAt) {
    ClipPtr soonest;
    Duration soonestIn = preRoll;
    for (const ClipPtr& clip : layer.clips) {
        Duration in = clip->start - t;
        if (in <= Duration(0) && wrapAt > Duration(0) && clip->start < t) in = wrapAt - t + clip->start;
        if (in > Duration(0) && in <= soonestIn) {
            soonest = clip;
            soonestIn = in;
        }
    }
    return soonest;
}

// The image files a visible layer shows from an edge of one of its clips after t and no later
// than t + preRoll: a clip that starts, or what the layer shows once a clip ends. With a looping
// timeline (wrapAt its length, else zero) the span past its end goes on from 0.
void addImagesSoon(const QuadMapping& layer, Duration t, Duration wrapAt, QStringList& into) {
    if (!layer.visible) return;
    std::vector<Duration> edges;
    for (const ClipPtr& clip : layer.clips) {
        edges.push_back(clip->start);
        edges.push_back(clip->end());
    }
    if (wrapAt > Duration(0)) edges.push_back(Duration(0));
    for (const Duration edge : edges) {
        if (wrapAt > Duration(0) && edge >= wrapAt) continue;
        Duration in = edge - t;
        if (in <= Duration(0) && wrapAt > Duration(0) && edge < t) in = wrapAt - t + edge;
        if (in <= Duration(0) || in > preRoll) continue;
        const ClipPtr clip = layer.clipAt(edge);
        const auto* image = (clip ? clip->paint : layer.paint)->as<ImagePaint>();
        if (image && !into.contains(image->path)) into.push_back(image->path);
    }
}

// How loud a layer's clip sounds: a hidden layer's never.
double clipVolume(const QuadMapping& layer, const Clip& clip, double master) {
    return layer.visible ? std::clamp(clip.volume * master, 0.0, 1.0) : 0.0;
}

bool hasModulations(const Scene& scene) {
    return std::any_of(scene.mappings.begin(), scene.mappings.end(),
                       [](const QuadMappingPtr& layer) { return !layer->modulations.empty(); });
}

// Every clip of the track the modulation follows has its signals; a track without clips is ready.
bool trackReady(const Scene& scene, const QString& modulationId, const TrackSignalsStore& store) {
    for (const QuadMappingPtr& layer : scene.mappings)
        for (const Modulation& modulation : layer->modulations) {
            if (modulation.id != modulationId) continue;
            const AudioTrackPtr track = modulation.track ? scene.audioTrackById(*modulation.track) : nullptr;
            if (!track) return false;
            return std::all_of(track->clips.begin(), track->clips.end(),
                               [&](const AudioClipPtr& clip) { return store.peek(clip->path) != nullptr; });
        }
    return false;
}

// Changes only when the live input goes on or off.
const state::Provider<bool> liveInputOn{"editor.liveInputOn", [](state::Ref& ref) {
                                            return ref.watch(audioInputProvider).status == AudioInputStatus::on;
                                        }};

// The playhead alone, so a paused clock does not recompute the preview.
const state::Provider<Duration> playheadTime{"editor.playheadTime",
                                             [](state::Ref& ref) { return ref.watch(playbackProvider).time; }};

// The scene with library items resolved, made again only when the scene changes, not at every
// tick of the playhead.
const state::Provider<ScenePtr> libraryResolvedScene{
    "editor.libraryResolvedScene", [](state::Ref& ref) { return ref.watch(sceneProvider)->resolveLibrary(); }};

const state::Provider<ScenePtr> outputStateScene{"editor.outputStateScene",
                                                 [](state::Ref& ref) { return ref.watch(outputStateProvider)->scene; }};

}  // namespace

const state::Provider<ScenePtr> editorSceneProvider{"editorScene", [](state::Ref& ref) {
                                                        const ScenePtr scene = ref.watch(sceneProvider);
                                                        return scene->forOutput(ref.watch(selectedOutputProvider));
                                                    }};

const state::Provider<ScenePtr> playheadSceneProvider{"playheadScene", [](state::Ref& ref) {
                                                          return ref.watch(libraryResolvedScene)->resolveAt(ref.watch(playheadTime));
                                                      }};

const state::Provider<OutputStatePtr> outputStateProvider{"outputState", [](state::Ref& ref) {
    const ScenePtr library = ref.watch(libraryResolvedScene);
    const PlaybackState playback = ref.watch(playbackProvider);
    const double master = ref.watch(masterProvider);
    const bool exporting = ref.watch(exportingProvider);
    const OutputMode mode = ref.watch(outputModeProvider);
    const Duration t = playback.time;

    OrderedMap<qint64> positions;
    OrderedMap<double> speeds;
    OrderedMap<double> volumes;
    QStringList upcomingImages;
    // A video stops at its end only when no clip loops it and no layer plays it on its own.
    QStringList once;
    QSet<QString> repeating;
    for (const QuadMappingPtr& layer : library->mappings) {
        const ClipPtr clip = layer->clipAt(t);
        if (!clip) {
            repeating.insert(videoKey(*layer->paint));
            continue;
        }
        const QString key = videoKey(*clip->paint);
        if (key.isEmpty()) continue;
        if (clip->loop)
            repeating.insert(key);
        else if (!once.contains(key))
            once.push_back(key);
        const qint64 us = clip->mediaPositionAt(t).count();
        const qint64 ms = us / 1000;
        // Exact while paused. An export asks for the picture at t: a frame that begins within its
        // millisecond (a frame of footage at the export's own rate) is not missed for the truncation.
        positions.set(key, exporting           ? (us % 1000 > 0 ? ms + 1 : ms)
                           : !playback.playing ? ms
                                               : playingPositionMs(*clip, t, playback.origin, playback.runs));
        speeds.set(key, clip->playbackSpeed());
        // A video that several layers play sounds at its loudest visible use, so a hidden layer
        // never mutes a visible one.
        const double volume = clipVolume(*layer, *clip, master);
        const double* earlier = volumes.find(key);
        volumes.set(key, earlier ? std::max(*earlier, volume) : volume);
    }
    ScenePtr resolved = ref.watch(playheadSceneProvider);
    const Duration wrapAt = playback.playing && playback.loop ? library->timelineLength() : Duration(0);
    OrderedMap<qint64> cues;
    if (!exporting && playback.playing) {
        // The seam of the clip under the playhead; the first layer's where several play one video.
        for (const QuadMappingPtr& layer : library->mappings) {
            const ClipPtr clip = layer->clipAt(t);
            const QString key = clip ? videoKey(*clip->paint) : QString();
            if (key.isEmpty() || cues.contains(key)) continue;
            if (const std::optional<qint64> us = seamCueUs(layer->clips, key, t, wrapAt)) cues.set(key, *us / 1000);
        }
    }
    if (!exporting) {
        // Not for a video the scene shows now without a clip: it plays on its own.
        QSet<QString> shown;
        for (const QuadMappingPtr& layer : resolved->mappings) shown.insert(videoKey(*layer->paint));
        for (const QuadMappingPtr& layer : library->mappings) {
            const ClipPtr clip = clipStartingSoon(*layer, t, wrapAt);
            const QString key = clip ? videoKey(*clip->paint) : QString();
            if (key.isEmpty() || positions.find(key) || shown.contains(key)) continue;
            positions.set(key, clip->mediaPositionAt(clip->start).count() / 1000);
            speeds.set(key, 0.0);
            // At the volume it will sound at: held still it sounds nothing yet, but its sound is
            // decoded with its picture and its output made, so its start is heard from the in-point.
            volumes.set(key, clipVolume(*layer, *clip, master));
            // Set ahead, so that the player does not start over just before the clip begins.
            if (!clip->loop) once.push_back(key);
        }
        for (const QuadMappingPtr& layer : library->mappings) addImagesSoon(*layer, t, wrapAt, upcomingImages);
    }
    if (master < 1) {
        std::vector<QuadMappingPtr> dimmed;
        dimmed.reserve(resolved->mappings.size());
        for (const QuadMappingPtr& layer : resolved->mappings) dimmed.push_back(layer->copyWith({.opacity = layer->opacity * master}));
        resolved = resolved->copyWith({.mappings = std::move(dimmed)});
    }

    once.removeIf([&repeating](const QString& key) { return repeating.contains(key); });
    OutputState state{.scene = resolved,
                      .mode = mode,
                      .playing = playback.playing,
                      .videoPositions = std::move(positions),
                      .videoSpeeds = std::move(speeds),
                      .videosPlayedOnce = std::move(once),
                      .upcomingImages = std::move(upcomingImages),
                      .videoSeamCues = std::move(cues),
                      .videoVolumes = std::move(volumes)};
    if (followsTracks(*library)) {
        const TrackSignalsView store = ref.watch(trackSignalsProvider);
        for (const QString& path : followedAudioPaths(*library))
            if (store->lookup(path)) ++state.audioReady;
        const qint64 tms = t.count() / 1000;
        if (playback.playing) {
            const qint64 now = ref.read(editorClockProvider)->wallMillis();
            state.audioClockOriginMs =
                static_cast<qint64>(clockOriginStepMs * std::round(static_cast<double>(now - tms) / clockOriginStepMs));
        } else {
            state.audioTimeMs = tms;
        }
    }
    return OutputState::make(std::move(state));
}};

const state::Provider<ScenePtr> editorResolvedProvider{"editorResolved", [](state::Ref& ref) {
    const ScenePtr scene = ref.watch(outputStateScene);
    const ScenePtr restricted = scene->forOutput(ref.watch(selectedOutputProvider));
    if (!hasModulations(*restricted)) return restricted;

    ModulationEnvelopes envelopes;
    if (ref.watch(liveInputOn)) envelopes = *ref.watch(modulationEnvelopesProvider).envelopes;
    if (followsTracks(*restricted)) {
        const TrackSignalsView store = ref.watch(trackSignalsProvider);
        const Duration t = ref.watch(playheadTime);
        QHash<QString, double> track =
            trackEnvelopes(*restricted, t, [&store](const QString& path) { return store->lookup(path); });
        for (auto it = track.begin(); it != track.end();)
            it = trackReady(*restricted, it.key(), *store.store) ? std::next(it) : track.erase(it);
        envelopes = envelopes.merged(track);
    }
    return restricted->withModulations(envelopes);
}};

}  // namespace brivon
