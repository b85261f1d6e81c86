#pragma once

#include "AudioSource.h"
#include "AudioTrack.h"
#include "Duration.h"
#include "Modulation.h"
#include "Scene.h"
#include "TrackSignals.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// How modulations follow audio tracks: live inputs by source key, audio-file tracks through their
// analysed signals. Pure functions of the scene, a time and a lookup of loaded signals; an
// envelope is recomputed from rest over a window before the time asked, so scrubbing, playing and
// exporting agree.
namespace brivon {

// "" (the default input) without a track; the track's id for a live-input track; none when the
// modulation follows a file, or names a track the scene lacks.
std::optional<QString> liveSourceOf(const Scene& scene, const Modulation& modulation);
bool followsFile(const Scene& scene, const Modulation& modulation);
// Some modulation, enabled or not, follows a file.
bool followsTracks(const Scene& scene);
// The files of every existing track that a file-following modulation names, without repeats, in
// the order of layers, their modulations and the track's clips.
std::vector<QString> followedAudioPaths(const Scene& scene);

// The largest band value over the track's clips at a scene time, each scaled by its fade ramps;
// 0 for a muted track. Volumes play no part.
double trackSignalAt(const AudioTrack& track, AudioSource band, const TrackSignalsLookup& lookup, double sceneMs);

// The attack/release envelope (0..1) at a scene time, run in 10 ms steps from rest over
// 5 × the longer time constant (10 ms .. 8 s) before it; 0 without a track.
double trackEnvelopeAt(const Modulation& modulation, const AudioTrack* track, const TrackSignalsLookup& lookup,
                       double sceneMs);

// The envelope of every enabled file-following modulation at t, by modulation id; a missing track
// gives 0.
QHash<QString, double> trackEnvelopes(const Scene& scene, Duration t, const TrackSignalsLookup& lookup);

// The most samples a bake takes of one property: over 23 hours at 40 ms, over 9 hours at 60 a
// second. It bounds the memory and time of one bake, whatever times the document holds.
inline constexpr qint64 maxBakeSamples = qint64(1) << 21;

// For export: every enabled file-following modulation sampled every `step` up to past the
// timeline's end into linear keyframes of its property (runs of equal values thinned), and every
// modulation removed. This same scene without modulations, or for a step that is not positive.
// std::length_error, before anything is sampled, when a property would need more than
// maxBakeSamples samples: the bake is refused rather than cut short.
Scene::Ptr bakeTrackModulations(const Scene& scene, Duration step, const TrackSignalsLookup& lookup);

}  // namespace brivon
