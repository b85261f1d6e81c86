#pragma once

#include "Json.h"
#include "OrderedMap.h"
#include "Scene.h"
#include "SharedRecord.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brivon {

class AppLocalizations;

// What an output shows: the scene, black, or the test pattern at the first output's resolution.
enum class OutputMode { normal, blackout, testPattern };

QString outputModeName(OutputMode mode);
std::optional<OutputMode> outputModeByName(const QString& name);

// Everything an output receives: the scene resolved at the playhead (modulations unapplied), the
// mode, the transport, where and how fast each clip's video runs, and the clock that lets a
// receiver follow audio-file tracks by itself. Video sources are a video paint's path or an asset
// video's asset path.
struct OutputState : SharedRecord<OutputState> {
    Scene::Ptr scene;
    OutputMode mode = OutputMode::normal;
    bool playing = false;
    // Media position in whole milliseconds of every video an active clip shows.
    OrderedMap<qint64> videoPositions;
    OrderedMap<double> videoSpeeds;
    // Videos of videoPositions that stop on their last picture at their end instead of starting
    // over: every use of them now is a clip that does not loop. Absent from older states: all loop.
    QStringList videosPlayedOnce;
    // Image files (media paths) that a layer shows from an edge of one of its clips within the
    // next second, for receivers to decode ahead; empty while exporting.
    QStringList upcomingImages;
    // While playing, per video whose clip comes within a few seconds to a seam of its layer (the
    // looping timeline's end included) that goes on with the same video from another place: that
    // place in whole milliseconds, for receivers to decode ahead. It changes only as a seam comes
    // near or passes. Absent from older states: nothing is cued.
    OrderedMap<qint64> videoSeamCues;
    // 0..1, for the main window's video pool only; never written.
    OrderedMap<double> videoVolumes;
    // While paused: the playhead. Set only when some modulation follows an audio-file track.
    std::optional<qint64> audioTimeMs;
    // While playing: the wall-clock time (ms since the epoch, a multiple of 20) of playhead 0.
    std::optional<qint64> audioClockOriginMs;
    // How many followed audio files have their track signals loaded.
    int audioReady = 0;

    // Refuses a state without a scene.
    static Ptr make(OutputState record);
    // What a receiver holds before its first state: the default scene, stopped, nothing else.
    static Ptr empty(OutputMode mode);

    // Keys in a fixed order; "videosPlayedOnce", "upcomingImages" and "videoSeamCues" only when
    // there are some, the audio fields only when set, "audioReady" only above 0, the volumes never.
    Json toJson() const;
    // Raises the scene reader's errors, std::invalid_argument for an unknown mode and JsonTypeError
    // for a value of another type. A decoded state has no volumes and audioReady 0.
    static Ptr fromJson(const Json& json, const AppLocalizations& l10n);
};

using OutputStatePtr = OutputState::Ptr;

// The mode an encoded output state asks for (normal when it names none); none when the text is
// not an output state's JSON object or names an unknown mode.
std::optional<OutputMode> outputModeOfText(const QString& stateJson);

}  // namespace brivon
