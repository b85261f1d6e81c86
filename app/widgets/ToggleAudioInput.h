#pragma once

#include <QFuture>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Turns the live audio input on or off, then, once the host has answered and while the view is
// still shown, tells the user why the input did not start (blocked microphone, no input) in the
// view's place for messages. The future finishes after that.
QFuture<void> toggleAudioInput(QWidget* view, state::Container& container);

}  // namespace brivon
