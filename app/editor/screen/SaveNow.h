#pragma once

#include <QFuture>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Writes the open project's pending saves, with the text of a field still being edited submitted
// first; a failure to start the write fails the future instead of throwing.
QFuture<void> writePendingSaves(state::Container& container);

// Writes the open project's pending saves; then, while the view is still shown, "Project saved"
// for one second in its page's snack bar, or the error when the write failed. Says nothing while
// no project is open.
QFuture<void> saveNow(QWidget* view, state::Container& container);

}  // namespace brivon
