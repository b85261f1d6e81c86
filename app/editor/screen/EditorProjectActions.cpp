#include "EditorProjectActions.h"

#include "SaveNow.h"
#include "widgets/SnackBar.h"
#include "widgets/TextPrompt.h"
#include "export/ExportDialog.h"
#include "home/ExportProjectFile.h"
#include "home/ImportProjectFile.h"
#include "l10n/AppLocalizations.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "shell/Navigator.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"

#include <QDebug>
#include <QPointer>

namespace brivon::editorProjectActions {

namespace {

// Rethrows a failed write of pending saves once the view's page has shown it.
void rethrowShown(QFuture<void>& done, const QPointer<QWidget>& view) {
    try {
        done.waitForFinished();
    } catch (...) {
        qWarning().noquote() << "[project] salvar antes de exportar falhou:" << state::errorText(std::current_exception());
        if (view) {
            const auto l10n = AppLocalizations::of(view);
            SnackBar::showOn(view, l10n->couldNotSaveProject(l10n->failure(std::current_exception())));
        }
        throw;
    }
}

}  // namespace

QFuture<void> exportProject(QWidget* view, state::Container& container) {
    const QPointer<QWidget> alive(view);
    return state::then(writePendingSaves(container), view, [alive, &container](QFuture<void> done) -> QFuture<void> {
        rethrowShown(done, alive);
        const ProjectPtr project = container.read(currentProjectProvider);
        if (!alive || !project) return QtFuture::makeReadyFuture();
        return exportProjectFile(alive, container, project);
    });
}

QFuture<void> openProjectFile(QWidget* view, state::Container& container) {
    const QPointer<QWidget> alive(view);
    const auto navigator = container.read(navigatorKeyProvider);
    // The editor page this runs from, which is left at the end.
    const QPointer<QWidget> page = navigator->top();
    return state::then(writePendingSaves(container), view, [alive, &container, navigator, page](QFuture<void> done) -> QFuture<void> {
        // On failure the project stays open for another try; nothing is left unsaved silently.
        rethrowShown(done, alive);
        if (!alive) return QtFuture::makeReadyFuture();
        // The navigator's page stack outlives this editor, so the last step runs on it.
        QObject* stack = navigator->currentContext();
        if (!stack) return QtFuture::makeReadyFuture();
        return state::then(importProjectFile(alive, container), stack, [navigator, page](QFuture<void>) {
            if (page && navigator->top() == page) navigator->pop();
        });
    });
}

QFuture<void> rename(QWidget* view, state::Container& container, const ProjectPtr& project) {
    if (!project) return QtFuture::makeReadyFuture();
    const auto l10n = AppLocalizations::of(view);
    const std::optional<QString> name = promptText(view, project->name, l10n->projectMenuRename());
    if (!name) return QtFuture::makeReadyFuture();
    QFuture<ProjectPtr> renamed;
    try {
        renamed = container.read(projectStoreProvider)->rename(project->id, *name);
    } catch (...) {
        renamed = QtFuture::makeExceptionalFuture<ProjectPtr>(std::current_exception());
    }
    const QPointer<QWidget> alive(view);
    // The container outlives the page; the new name reaches the open project even after it left.
    QObject* context = container.read(navigatorKeyProvider)->currentContext();
    if (!context) context = view;
    return state::then(renamed, context, [alive, &container, name = *name, id = project->id](QFuture<ProjectPtr> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[project] renomear falhou:" << state::errorText(error);
            if (alive) {
                const auto l10n = AppLocalizations::of(alive);
                SnackBar::showOn(alive, l10n->couldNotRenameProject(l10n->failure(error)));
            }
            throw;
        }
        const ProjectPtr open = container.read(currentProjectProvider);
        if (open && open->id == id) container.notifier(currentProjectProvider).setName(name);
    });
}

void exportVideo(QWidget* view, state::Container& container) {
    showExportDialog(view, container);
}

}  // namespace brivon::editorProjectActions
