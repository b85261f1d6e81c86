#pragma once

#include "model/OutputState.h"
#include "model/Scene.h"
#include "state/Provider.h"

namespace brivon {

// The edited scene restricted to the edited output (the first output when that one is gone),
// unresolved.
extern const state::Provider<ScenePtr> editorSceneProvider;

// The scene with library items resolved, resolved at the playhead: what the outputs show, before
// the master level.
extern const state::Provider<ScenePtr> playheadSceneProvider;

// The whole scene as the outputs receive it at the playhead: resolved, with the master level on
// opacities and video volumes, the positions and speeds of the videos that clips play (exact while
// paused or exporting; while playing floored to 500 ms but never below where the video's run
// began, so each new value is true when it appears), the videos whose clip starts within a second
// at their start with speed and volume 0, the image files that clips' edges bring within a second,
// the mode, the playing flag and the audio clock of audio-file tracks.
extern const state::Provider<OutputStatePtr> outputStateProvider;

// The output state's scene restricted to the edited output, with the live and audio-file
// modulation envelopes applied: what the canvas preview draws.
extern const state::Provider<ScenePtr> editorResolvedProvider;

}  // namespace brivon
