/*
 * Flips one view toggle at a time by handing the notifier a changed copy of its settings.
 */
#include "ViewSettingsNotifier.h"

namespace brivon {

const state::NotifierProvider<ViewSettingsNotifier> viewSettingsProvider{"viewSettings"};

ViewSettings ViewSettingsNotifier::toggleRulers() {
    // Only rulers is set in the changes, so copyWith() carries grid and checker over.
    setState(state().copyWith({.rulers = !state().rulers}));
    return state();
}

ViewSettings ViewSettingsNotifier::toggleGrid() {
    setState(state().copyWith({.grid = !state().grid}));
    return state();
}

ViewSettings ViewSettingsNotifier::toggleChecker() {
    setState(state().copyWith({.checker = !state().checker}));
    return state();
}

}  // namespace brivon
