/*
 * Carries a project through one editing session: open it, show the editor, then track and close it
 * once the editor is left. Each step is a continuation of the one before, so the returned future
 * covers the whole session.
 */
#include "OpenProject.h"

#include "EditorSession.h"
#include "analytics/Analytics.h"
#include "analytics/TrackProjectClosed.h"
#include "show/SceneNotifier.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Chain.h"
#include "state/Container.h"

#include <QPointer>

#include <chrono>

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
        // Throws again if opening failed, which fails the returned future before an editor page is
        // shown.
        done.waitForFinished();
        if (!alive) return QtFuture::makeReadyFuture();
        const std::shared_ptr<Analytics> analytics = container.read(analyticsProvider);
        // A steady clock, so that setting the system time while editing does not distort the
        // duration.
        const auto started = std::chrono::steady_clock::now();
        const QFuture<void> left =
            analytics->screen<void>(QStringLiteral("editor"), [&] { return pushEditorPage(container); });
        // The result of the editor's future is not looked at: the project is closed whichever way
        // the page ended.
        return state::then(left, context, [alive, &container, context, id, analytics, started](QFuture<void>) {
            const auto editing =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            // Tracked before closing, while the scene read here is still the edited project's.
            trackProjectClosed(*analytics, *container.read(sceneProvider), editing, QStringLiteral("editor"));
            return closeEditedProject(alive, container, context, id);
        });
    });
}

}  // namespace brivon
