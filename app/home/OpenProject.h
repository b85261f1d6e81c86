#pragma once

#include <QFuture>
#include <QString>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Opens the project, shows the editor page above the view's page and waits until it is left;
// then writes the project's pending saves and closes it, and lists the projects again. A save
// that fails then is shown with Retry; giving up closes the project unsaved, which the user was
// told. The future finishes once the project is closed again, at once when the view went away
// while it opened; it fails when the project could not be opened.
QFuture<void> openProject(QWidget* view, state::Container& container, const QString& id);

}  // namespace brivon
