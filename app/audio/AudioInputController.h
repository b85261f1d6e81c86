#pragma once

#include "AudioInputState.h"
#include "state/Notifier.h"

namespace brivon {

// The holder of the live audio input. Capture through the host's audio channel is not wired yet:
// the input starts as off, and asking for it ends as unavailable, so nothing downstream ever sees
// live signals.
class AudioInputController : public state::Notifier<AudioInputState> {
public:
    // Nothing while on or starting.
    void start();
    void stop();
    // stop while on, otherwise start.
    void toggle();

protected:
    AudioInputState build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<AudioInputController> audioInputProvider;

}  // namespace brivon
