/*
 * Holds the output mode; toggling the active mode returns to normal, any other mode replaces it.
 */
#include "OutputModeNotifier.h"

namespace brivon {

const state::NotifierProvider<OutputModeNotifier> outputModeProvider{"outputMode"};

OutputMode OutputModeNotifier::toggle(OutputMode mode) {
    const OutputMode next = mode == state() ? OutputMode::normal : mode;
    setState(next);
    return next;
}

}  // namespace brivon
