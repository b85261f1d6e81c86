/*
 * Holds the keyframe recording flag; toggle flips it and returns the result.
 */
#include "RecordingNotifier.h"

namespace brivon {

const state::NotifierProvider<RecordingNotifier> recordingProvider{"recording"};

bool RecordingNotifier::toggle() {
    setState(!state());
    return state();
}

}  // namespace brivon
