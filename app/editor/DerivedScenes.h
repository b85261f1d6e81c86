#pragma once

#include "model/OutputState.h"
#include "model/Scene.h"
#include "state/Provider.h"

namespace brivon {

// The edited scene restricted to the edited output (the first output when that one is gone),
// unresolved.
extern const state::Provider<ScenePtr> editorSceneProvider;

// The whole scene as the outputs receive it at the playhead: resolved, with the master level on
// opacities and video volumes, the positions and speeds of the videos that clips play (positions
// floored to 500 ms outside export), the mode, the playing flag and the audio clock of
// audio-file tracks.
extern const state::Provider<OutputStatePtr> outputStateProvider;

// The output state's scene restricted to the edited output, with the live and audio-file
// modulation envelopes applied: what the canvas preview draws.
extern const state::Provider<ScenePtr> editorResolvedProvider;

}  // namespace brivon
