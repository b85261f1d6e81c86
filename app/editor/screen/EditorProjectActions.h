#pragma once

#include "project/Project.h"

#include <QFuture>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// What the editor's project menu and keys do with the open project. Each takes the view it acts
// from; messages go to that view's page while it is still shown.
namespace editorProjectActions {

// Writes pending saves, then asks where to write the archive of the project open then.
QFuture<void> exportProject(QWidget* view, state::Container& container);
// Writes pending saves, imports an archive and edits it in an editor above this one; once that
// has been left (or the dialog cancelled), leaves this editor too.
QFuture<void> openProjectFile(QWidget* view, state::Container& container);
// Asks for a new name; renames the project in the store, then the open project. A failed rename
// keeps the old name and shows the error.
QFuture<void> rename(QWidget* view, state::Container& container, const ProjectPtr& project);
// The export dialog of the open project.
void exportVideo(QWidget* view, state::Container& container);

}  // namespace editorProjectActions

}  // namespace brivon
