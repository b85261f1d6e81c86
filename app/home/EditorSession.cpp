#include "EditorSession.h"

#include "show/SceneSync.h"
#include "widgets/CommitFocusedField.h"
#include "widgets/ConfirmDialog.h"
#include "l10n/AppLocalizations.h"
#include "stations/EditorPageFactory.h"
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

// Writes what is pending, a field's unconfirmed text first; asks to try again while it fails and
// the user wants to.
QFuture<void> flushBeforeClose(QPointer<QWidget> view, state::Container& container, QObject* context) {
    commitFocusedField();
    return state::then(container.notifier(currentProjectProvider).flush(), context,
                       [view, &container, context = QPointer<QObject>(context)](QFuture<void> done) -> QFuture<void> {
                           try {
                               done.waitForFinished();
                               return QtFuture::makeReadyFuture();
                           } catch (...) {
                               const std::exception_ptr error = std::current_exception();
                               qWarning().noquote() << "[project] salvar ao sair do editor falhou:" << state::errorText(error);
                               if (!view) return QtFuture::makeReadyFuture();
                               const auto l10n = AppLocalizations::of(view);
                               const bool retry = confirmAction(view, l10n->projectNotSavedTitle(),
                                                                l10n->projectNotSavedOnClose(l10n->failure(error)),
                                                                l10n->editorRetryButton());
                               // The question's event loop may have closed the context's page.
                               if (!retry || !context) return QtFuture::makeReadyFuture();
                               return flushBeforeClose(view, container, context.data());
                           }
                       });
}

}  // namespace

QFuture<void> flushOpenProject(QPointer<QWidget> view, state::Container& container, QObject* context) {
    return flushBeforeClose(view, container, context);
}

QFuture<void> pushEditorPage(state::Container& container) {
    const auto navigator = container.read(navigatorKeyProvider);
    const EditorPageFactory factory = container.read(editorPageFactoryProvider);
    QWidget* page = factory ? factory(container) : nullptr;
    if (!page) return QtFuture::makeReadyFuture();
    return navigator->push(page);
}

QFuture<void> closeEditedProject(QPointer<QWidget> view, state::Container& container, QObject* context,
                                 const QString& id) {
    return state::then(flushBeforeClose(view, container, context), context, [&container, id](QFuture<void>) {
        // Only the project this opened: another may have been opened since.
        const ProjectPtr open = container.read(currentProjectProvider);
        if (open && open->id == id) {
            container.notifier(currentProjectProvider).close();
            // The editor that kept the outputs in step is gone: they get the empty scene once, so
            // the projectors go black as at start-up instead of holding the show's last frame.
            static_cast<void>(container.read(sceneSyncProvider));
        }
        container.invalidate(projectListProvider);
    });
}

}  // namespace brivon
