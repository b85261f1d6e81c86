#pragma once

#include "model/OutputState.h"
#include "state/Notifier.h"

namespace brivon {

// What every output shows: the picture, black or the test pattern.
class OutputModeNotifier : public state::Notifier<OutputMode> {
public:
    // The mode, or normal when it is already on; answers the new mode.
    OutputMode toggle(OutputMode mode);
    // For writers that set a mode outright (station synchronisation, OSC values).
    void set(OutputMode mode) { setState(mode); }

protected:
    OutputMode build(state::Ref&) override { return OutputMode::normal; }
};

extern const state::NotifierProvider<OutputModeNotifier> outputModeProvider;

}  // namespace brivon
