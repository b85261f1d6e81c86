#pragma once

#include <QFuture>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// "New project": asks for a name, proposing "Project N+1" for the N projects listed; creates the
// project, lists again and opens it (openProject). A cancelled prompt does nothing. The future
// fails when the project could not be created or opened.
QFuture<void> createProject(QWidget* view, state::Container& container);

}  // namespace brivon
