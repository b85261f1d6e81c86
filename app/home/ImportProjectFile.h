#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Imports a project archive (asked for in the open dialog when no path is given) as a new project
// and opens it in the editor (openProject); finishes once that editor has been left and the
// project closed. A cancelled dialog finishes at once; a failed import or open shows "Could not
// open: …" while the view is still shown. The future never fails.
QFuture<void> importProjectFile(QWidget* view, state::Container& container, std::optional<QString> path = std::nullopt);

}  // namespace brivon
