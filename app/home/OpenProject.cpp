#include "OpenProject.h"

#include "editor/SceneNotifier.h"
#include "editor/controls/ConfirmDialog.h"
#include "editor/screen/EditorScreen.h"
#include "l10n/AppLocalizations.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "shell/Navigator.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"

#include <QDebug>
#include <QPointer>

namespace brivon {

namespace {

// Writes what is pending; asks to try again while it fails and the user wants to.
QFuture<void> flushBeforeClose(QPointer<QWidget> view, state::Container& container, QObject* context) {
    return state::then(container.notifier(currentProjectProvider).flush(), context,
                       [view, &container, context](QFuture<void> done) -> QFuture<void> {
                           try {
                               done.waitForFinished();
                               return QtFuture::makeReadyFuture();
                           } catch (...) {
                               const QString error = state::errorText(std::current_exception());
                               qWarning().noquote() << "[project] salvar ao sair do editor falhou:" << error;
                               if (!view) return QtFuture::makeReadyFuture();
                               const auto l10n = AppLocalizations::of(view);
                               const bool retry = confirmAction(view, l10n->projectNotSavedTitle(), l10n->projectNotSavedOnClose(error),
                                                                l10n->editorRetryButton());
                               if (!retry) return QtFuture::makeReadyFuture();
                               return flushBeforeClose(view, container, context);
                           }
                       });
}

}  // namespace

QFuture<void> openProject(QWidget* view, state::Container& container, const QString& id) {
    QFuture<void> opened;
    try {
        opened = container.notifier(currentProjectProvider).open(id);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const QPointer<QWidget> alive(view);
    // The waits run on the container's navigator, which outlives the pages it shows.
    const auto navigator = container.read(navigatorKeyProvider);
    QObject* context = view;
    return state::then(opened, context, [alive, &container, navigator, context, id](QFuture<void> done) -> QFuture<void> {
        done.waitForFinished();
        if (!alive) return QtFuture::makeReadyFuture();
        const QFuture<void> left = navigator->push(new EditorScreen(container));
        return state::then(left, context, [alive, &container, context, id](QFuture<void>) {
            return state::then(flushBeforeClose(alive, container, context), context, [&container, id](QFuture<void>) {
                // Only the project this opened: another may have been opened since.
                const ProjectPtr open = container.read(currentProjectProvider);
                if (open && open->id == id) container.notifier(currentProjectProvider).close();
                container.invalidate(projectListProvider);
            });
        });
    });
}

}  // namespace brivon
