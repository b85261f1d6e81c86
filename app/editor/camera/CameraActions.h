#pragma once

#include <QFuture>
#include <QString>

#include <chrono>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

namespace cameraActions {

// How long the outputs show the test pattern before the auto-map's photo.
inline constexpr std::chrono::milliseconds testPatternSettle{1500};

// Logs the exception being handled, after `what`, and tells it on the view's message place (when
// there is a view).
void tellFailure(QWidget* view, const char* what);

// Where the camera's photos are stored: the open project's media folder, else the library.
QString photoFolder(state::Container& container);

// A photo from the linked camera becomes the edited output's reference photo at half opacity,
// keeping the quad of the photo before; without one before, the calibration opens. Outcomes and
// failures are told on the view's message place; nothing once the view is gone.
void takeReferencePhoto(state::Container& container, QWidget* view);

// Shows the test pattern on every output, photographs it with the linked camera, finds the
// projection in the photo and makes that photo the reference through the found rectangle (or
// asks for the corners when none is found), then turns the live camera view on. The output
// mode is put back as it was, also when a step fails (the failure then fails the future).
QFuture<void> autoMap(state::Container& container, QWidget* view,
                      std::chrono::milliseconds settle = testPatternSettle);

}  // namespace cameraActions
}  // namespace brivon
