#pragma once

class QToolButton;
class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The canvas toolbar's reference-photo button. Its menu (photo, opacity, calibration, surface
// detection, camera) is not built in yet: the button is shown disabled.
QToolButton* makeReferenceButton(state::Container& container, QWidget* parent);

}  // namespace brivon
