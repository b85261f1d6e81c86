#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace brivon {

namespace state {
class Container;
}

// Shows the editor page (editorPageFactoryProvider) on the container's navigator; the future
// finishes once it has been left, at once while the navigator has no view.
QFuture<void> pushEditorPage(state::Container& container);

// Writes the open project's pending saves, asking to try again while that fails (shown over `view`
// while it exists); finishes, never failed, once written or once the user gave up.
QFuture<void> flushOpenProject(QPointer<QWidget> view, state::Container& container, QObject* context);

// Writes the open project's pending saves, asking to try again while that fails (shown over
// `view` while it exists); then closes the project when it is still `id`, and lists the projects
// again. The steps run on `context`.
QFuture<void> closeEditedProject(QPointer<QWidget> view, state::Container& container, QObject* context,
                                 const QString& id);

}  // namespace brivon
