/*
 * Changes one size at a time by a drag distance and returns the sizes as they stand afterwards.
 * The three methods differ only in the field they replace and in its limits; copyWith keeps the
 * other fields.
 */
#include "PanelSizes.h"

#include <algorithm>
#include <cmath>

namespace brivon {

const state::NotifierProvider<PanelSizesNotifier> panelSizesProvider{"panelSizes"};

namespace {

// A change that is not a number leaves the size as it is.
double limitedSize(double value, double delta, double low, double high) {
    // Infinity is turned away as well as NaN. A NaN would pass through clamp unchanged and stay in
    // the size for good, since adding to it gives NaN again.
    if (!std::isfinite(delta)) return value;
    return std::clamp(value + delta, low, high);
}

}  // namespace

PanelSizes PanelSizesNotifier::resizeLayers(double delta) {
    setState(state().copyWith(
        {.layersWidth = limitedSize(state().layersWidth, delta, PanelSizes::minColumn, PanelSizes::maxColumn)}));
    return state();
}

PanelSizes PanelSizesNotifier::resizeProperties(double delta) {
    setState(state().copyWith(
        {.propertiesWidth = limitedSize(state().propertiesWidth, delta, PanelSizes::minColumn, PanelSizes::maxColumn)}));
    return state();
}

PanelSizes PanelSizesNotifier::resizeTimeline(double delta) {
    setState(state().copyWith(
        {.timelineHeight = limitedSize(state().timelineHeight, delta, PanelSizes::minTimeline, PanelSizes::maxTimeline)}));
    return state();
}

}  // namespace brivon
