/*
 * Prompts for a name, creates the project in the store and, once that has finished, refreshes the
 * project list and opens the new project.
 */
#include "CreateProject.h"

#include "OpenProject.h"
#include "analytics/Analytics.h"
#include "widgets/TextPrompt.h"
#include "l10n/AppLocalizations.h"
#include "project/ProjectStore.h"
#include "state/Chain.h"
#include "state/Container.h"

#include <QPointer>

namespace brivon {

QFuture<void> createProject(QWidget* view, state::Container& container) {
    const auto l10n = AppLocalizations::of(view);
    const auto list = container.read(projectListProvider);
    const auto* listing = list.valueOrNull();
    // A list still loading or failed counts as 0, so the proposed number is then 1.
    const int count = listing ? static_cast<int>(listing->projects.size()) : 0;
    const std::optional<QString> name = promptText(view, l10n->newProjectName(count + 1), l10n->newProjectTitle());
    if (!name) return QtFuture::makeReadyFuture();
    QFuture<ProjectPtr> created;
    try {
        created = container.read(projectStoreProvider)->create(*name);
    } catch (...) {
        // A failure thrown at once reaches the caller through the future, like a later one.
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const QPointer<QWidget> alive(view);
    return state::then(created, view, [alive, view, &container](QFuture<ProjectPtr> done) -> QFuture<void> {
        // Rethrows a failed creation, so nothing below runs and the returned future fails.
        const ProjectPtr project = done.result();
        container.read(analyticsProvider)->track(QStringLiteral("project.create"));
        container.invalidate(projectListProvider);
        // With the view gone the project stays created and listed, but is not opened.
        if (!alive) return QtFuture::makeReadyFuture();
        return openProject(view, container, project->id);
    });
}

}  // namespace brivon
