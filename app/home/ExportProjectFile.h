#pragma once

#include "project/Project.h"

#include <QFuture>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Asks where to write the project's archive (its name made safe, ".brvn"), appends ".brvn" when
// missing and writes it; then, while the view is still shown, "Saved to <path>" or the error. A
// cancelled dialog does nothing. The future fails when the archive could not be written.
QFuture<void> exportProjectFile(QWidget* view, state::Container& container, const ProjectPtr& project);

}  // namespace brivon
