#include "EditorProjectActions.h"

#include "SaveNow.h"
#include "widgets/DialogHome.h"
#include "widgets/DialogTurn.h"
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
    // The file dialog opens only once the saves are written: a second request meanwhile is ignored.
    DialogTurn::Held turn = DialogTurn::take(QStringLiteral("export-project-file"));
    if (!turn) return QtFuture::makeReadyFuture();
    // The file is the project's: the dialog answers to the page, which a relayout does not replace.
    QWidget* const home = DialogHome::of(view);
    const QPointer<QWidget> alive(home);
    return state::then(writePendingSaves(container), home,
                       [turn, alive, &container](QFuture<void> done) mutable -> QFuture<void> {
        // Held until the dialog has closed, however the step ends.
        const DialogTurn::Held held = std::move(turn);
        rethrowShown(done, alive);
        const ProjectPtr project = container.read(currentProjectProvider);
        if (!alive || !project) return QtFuture::makeReadyFuture();
        return exportProjectFile(alive, container, project);
    });
}

QFuture<void> openProjectFile(QWidget* view, state::Container& container) {
    // The file dialog opens only once the saves are written: a second request meanwhile (the keys
    // pressed twice) is ignored.
    DialogTurn::Held turn = DialogTurn::take(QStringLiteral("open-project-file"));
    if (!turn) return QtFuture::makeReadyFuture();
    QWidget* const home = DialogHome::of(view);
    const QPointer<QWidget> alive(home);
    const auto navigator = container.read(navigatorKeyProvider);
    // The editor page this runs from, which is left at the end.
    const QPointer<QWidget> page = navigator->top();
    return state::then(writePendingSaves(container), home,
                       [turn, alive, &container, navigator, page](QFuture<void> done) mutable -> QFuture<void> {
        const DialogTurn::Held held = std::move(turn);
        // On failure the project stays open for another try; nothing is left unsaved silently.
        rethrowShown(done, alive);
        if (!alive || !navigator->currentContext()) return QtFuture::makeReadyFuture();
        const QFuture<void> imported = importProjectFile(alive, container);
        // The navigator's page stack outlives this editor, so the last step runs on it; read once
        // the dialog is closed, since anything may have happened meanwhile.
        QObject* stack = navigator->currentContext();
        if (!stack) return imported;
        return state::then(imported, stack, [navigator, page](QFuture<void>) {
            if (page && navigator->top() == page) navigator->pop();
        });
    });
}

QFuture<void> rename(QWidget* view, state::Container& container, const ProjectPtr& project) {
    if (!project) return QtFuture::makeReadyFuture();
    // The prompt stands over the page, not the button that asked, which a relayout may replace
    // meanwhile: the name typed still counts. Both are reached through their guards after it.
    const QPointer<QWidget> alive(view);
    const QPointer<QWidget> page(DialogHome::of(view));
    const ProjectPtr renaming = project;
    const auto l10n = AppLocalizations::of(view);
    const std::optional<QString> name = promptText(page, renaming->name, l10n->projectMenuRename());
    if (!name || !page) return QtFuture::makeReadyFuture();
    QFuture<ProjectPtr> renamed;
    try {
        renamed = container.read(projectStoreProvider)->rename(renaming->id, *name);
    } catch (...) {
        renamed = QtFuture::makeExceptionalFuture<ProjectPtr>(std::current_exception());
    }
    // The container outlives the page; the new name reaches the open project even after it left.
    QObject* context = container.read(navigatorKeyProvider)->currentContext();
    if (!context) context = page;
    return state::then(renamed, context, [alive, page, &container, name = *name, id = renaming->id](QFuture<ProjectPtr> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[project] renomear falhou:" << state::errorText(error);
            if (QWidget* shown = alive ? alive.data() : page.data()) {
                const auto l10n = AppLocalizations::of(shown);
                SnackBar::showOn(shown, l10n->couldNotRenameProject(l10n->failure(error)));
            }
            throw;
        }
        const ProjectPtr open = container.read(currentProjectProvider);
        if (open && open->id == id) container.notifier(currentProjectProvider).setName(name);
    });
}

void exportVideo(QWidget* view, state::Container& container) {
    const DialogTurn::Held turn = DialogTurn::take(QStringLiteral("export-video"));
    if (turn) showExportDialog(view, container);
}

}  // namespace brivon::editorProjectActions
