/*
 * Takes one export from the save dialog to the message that tells the user how it ended. The
 * chosen path gets its extension, the project store writes the archive, and a continuation run
 * with the view as its context reports the outcome. A throw from the store call and a failed
 * future take the same route, so a failure is logged, shown and passed on in one place.
 */
#include "ExportProjectFile.h"

#include "ProjectFileType.h"
#include "analytics/Analytics.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "project/ProjectStore.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"

#include <QDebug>
#include <QPointer>

namespace brivon {

QFuture<void> exportProjectFile(QWidget* view, state::Container& container, const ProjectPtr& project) {
    // Counted before the dialog opens, so a cancelled export is tracked as well.
    container.read(analyticsProvider)->track(QStringLiteral("project.share"));
    const auto l10n = AppLocalizations::of(view);
    const std::optional<QString> chosen = chooseSaveFile(view, projectFileType::label(*l10n), projectFileType::extensions(),
                                                         projectFileType::suggestedName(project->name));
    if (!chosen) return QtFuture::makeReadyFuture();
    const QString path = projectFileType::withExtension(*chosen);
    QFuture<void> written;
    try {
        written = container.read(projectStoreProvider)->exportToFile(project->id, path);
    } catch (...) {
        // Turned into a failed future, so that the continuation below reports this failure too.
        written = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const QPointer<QWidget> alive(view);
    return state::then(written, view, [alive, path](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[project] exportar o arquivo falhou:" << state::errorText(error);
            if (alive) {
                const auto l10n = AppLocalizations::of(alive);
                SnackBar::showOn(alive, l10n->couldNotExportProject(l10n->failure(error)));
            }
            // Passed on after the message, or the returned future would count as a success.
            throw;
        }
        if (alive) SnackBar::showOn(alive, AppLocalizations::of(alive)->savedTo(path));
    });
}

}  // namespace brivon
