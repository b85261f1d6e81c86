/*
 * Replaces one column's flag in a copy of the state and returns the state afterwards. The toggles
 * flip their flag, while showProperties can be repeated without hiding the column again.
 */
#include "PanelState.h"

namespace brivon {

const state::NotifierProvider<PanelStateNotifier> panelStateProvider{"panelState"};

PanelState PanelStateNotifier::toggleLayers() {
    setState(state().copyWith({.layers = !state().layers}));
    return state();
}

PanelState PanelStateNotifier::toggleProperties() {
    setState(state().copyWith({.properties = !state().properties}));
    return state();
}

PanelState PanelStateNotifier::showProperties() {
    setState(state().copyWith({.properties = true}));
    return state();
}

}  // namespace brivon
