#pragma once

#include "model/Homography.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace brivon {

class AppLocalizations;

namespace state {
class Container;
}

// Points found in a reference photo carried into the edited output through the inverse of the
// photo's calibration quad (the output box as the photo sees it); unchanged when that quad has no
// usable inverse. None when a mapped point is not finite (it lies where the projector's plane
// never reaches).
std::optional<Quad> photoPointsToOutput(const Quad& calibration, const Quad& found);

// The first of the surfaces (largest first) whose mapped corners are all finite.
std::optional<Quad> firstMappedSurface(const Quad& calibration, const std::vector<Quad>& found);

// Puts the points on the selected quad or ellipse layer (one step, its vertices 0 to 3), or on a
// new blank layer when nothing, a group or another kind of layer is selected (two steps). A locked
// layer is left as it is. Returns the message that tells the user what happened.
QString snapLayerToSurface(state::Container& container, const Quad& points, const AppLocalizations& l10n);

// Detects surfaces in the edited output's reference photo and snaps the selected layer (or a new
// blank one) onto the largest that maps into the output; the outcome, a failure included, shows
// in the view's snack bar. Finishes once it has been shown; at once without a reference photo.
QFuture<void> detectSurfaceForLayer(QWidget* view, state::Container& container);

}  // namespace brivon
