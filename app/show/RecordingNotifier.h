#pragma once

#include "state/Notifier.h"

namespace brivon {

// While on, value edits write keyframes at the playhead.
class RecordingNotifier : public state::Notifier<bool> {
public:
    bool toggle();

protected:
    bool build(state::Ref&) override { return false; }
};

extern const state::NotifierProvider<RecordingNotifier> recordingProvider;

}  // namespace brivon
