#include "OpenProject.h"

#include "EditorSession.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Chain.h"
#include "state/Container.h"

#include <QPointer>

namespace brivon {

QFuture<void> openProject(QWidget* view, state::Container& container, const QString& id) {
    QFuture<void> opened;
    try {
        opened = container.notifier(currentProjectProvider).open(id);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const QPointer<QWidget> alive(view);
    QObject* context = view;
    return state::then(opened, context, [alive, &container, context, id](QFuture<void> done) -> QFuture<void> {
        done.waitForFinished();
        if (!alive) return QtFuture::makeReadyFuture();
        const QFuture<void> left = pushEditorPage(container);
        return state::then(left, context,
                           [alive, &container, context, id](QFuture<void>) { return closeEditedProject(alive, container, context, id); });
    });
}

}  // namespace brivon
