/*
 * Brings an archive into the project store and then opens the new project in the editor. The steps
 * are chained: choosing the path, the store's import, then openProject, whose end finishes the
 * returned future. Each step's failure ends in reportImportFailure and goes no further, so callers
 * can wait for the end without handling errors.
 */
#include "ImportProjectFile.h"

#include "OpenProject.h"
#include "ProjectFileType.h"
#include "analytics/Analytics.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "model/FormatError.h"
#include "model/Json.h"
#include "project/ProjectStore.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

namespace brivon {

namespace {

// Whether the archive's content is at fault: not a ZIP file, a refused entry, a document that does
// not read. A failure to write what it holds is never one.
bool isArchiveContentFailure(const std::exception_ptr& failure) {
    try {
        // Throwing it again is how the type behind an exception_ptr is found out.
        std::rethrow_exception(failure);
    } catch (const FormatError&) {
        return true;
    } catch (const JsonTypeError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Logs the failure in any case, and shows it only while the view exists. When an archive is given
// and its content is at fault, the message names the file: a FormatError for "/a/show.brvn" is
// reported as "show.brvn" not being a project file. Any other failure gets the general sentence
// for its kind.
void reportImportFailure(const QPointer<QWidget>& view, std::exception_ptr failure, const QString& archive = {}) {
    qWarning().noquote() << "[project] importar falhou:" << state::errorText(failure);
    if (!view) return;
    const auto l10n = AppLocalizations::of(view);
    const FailureSummary summary = summarizeFailure(failure);
    const QString sentence = !archive.isEmpty() && isArchiveContentFailure(failure)
                                 ? l10n->failure(FailureKind::NotAProjectFile, QFileInfo(archive).fileName())
                                 : l10n->failure(summary.kind, summary.subject);
    SnackBar::showOn(view, l10n->couldNotOpen(sentence));
}

}  // namespace

QFuture<void> importProjectFile(QWidget* view, state::Container& container, std::optional<QString> path) {
    if (!path) {
        const auto l10n = AppLocalizations::of(view);
        path = chooseOpenFile(view, l10n->openBrvnFile(), projectFileType::label(*l10n), projectFileType::extensions());
        if (!path) return QtFuture::makeReadyFuture();
    }
    const QPointer<QWidget> alive(view);
    QFuture<ProjectPtr> imported;
    try {
        imported = container.read(projectStoreProvider)->importFromFile(*path);
    } catch (...) {
        reportImportFailure(alive, std::current_exception(), *path);
        return QtFuture::makeReadyFuture();
    }
    // The path is copied into the continuation, as the parameter is gone by the time the import
    // ends.
    return state::then(imported, view, [alive, &container, view, archive = *path](QFuture<ProjectPtr> done) -> QFuture<void> {
        ProjectPtr project;
        try {
            project = done.result();
        } catch (...) {
            reportImportFailure(alive, std::current_exception(), archive);
            return QtFuture::makeReadyFuture();
        }
        container.read(analyticsProvider)->track(QStringLiteral("project.import"));
        // Done as soon as the import has succeeded and before the editor opens. The project is in
        // the store from here on, even if the view has gone and nothing is opened.
        container.invalidate(projectListProvider);
        if (!alive) return QtFuture::makeReadyFuture();
        return state::then(openProject(view, container, project->id), view, [alive](QFuture<void> opened) {
            try {
                opened.waitForFinished();
            } catch (...) {
                // No archive is passed: the import itself went well, so a failure to open is not
                // blamed on the chosen file.
                reportImportFailure(alive, std::current_exception());
            }
        });
    });
}

}  // namespace brivon
