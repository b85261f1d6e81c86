#pragma once

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Turns the live audio input on or off, then, while the view is still shown, tells the user why
// the input did not start (blocked microphone, no input) in the view's place for messages.
void toggleAudioInput(QWidget* view, state::Container& container);

}  // namespace brivon
