/*
 * Runs a quick projection from start to end: creates a numbered project, opens it, shows the
 * wizard, goes on to the editor if asked, reports the session and closes the project. Each stage
 * is a continuation of the one before, so the order holds without blocking the interface. The
 * starting widget can vanish between stages, so a `QPointer` to it is tested before new pages are
 * shown.
 */
#include "SimpleWizardScreen.h"

#include "analytics/Analytics.h"
#include "analytics/TrackProjectClosed.h"
#include "show/SceneNotifier.h"
#include "home/EditorSession.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "shell/Navigator.h"
#include "state/Chain.h"
#include "state/Container.h"

#include <QPointer>

#include <chrono>

namespace brivon {

namespace {

// Shows the wizard and, when it asks for it, the editor; then reports the project closed.
QFuture<void> runWizard(QPointer<QWidget> alive, state::Container& container, QObject* context) {
    const auto navigator = container.read(navigatorKeyProvider);
    const std::shared_ptr<Analytics> analytics = container.read(analyticsProvider);
    const auto started = std::chrono::steady_clock::now();
    // Shared between the page, which receives it on construction, and the continuation, which
    // reads it once the page is done.
    auto result = std::make_shared<std::optional<QString>>();
    const QFuture<void> wizard = analytics->screen<void>(QStringLiteral("simple"), [&] {
        QWidget* pages = navigator->currentContext();
        // Without a context there is no page to push; the result stays empty and the run is
        // reported as "simple".
        if (!pages) return QtFuture::makeReadyFuture();
        return navigator->push(new SimpleWizardScreen(container, result, pages));
    });
    return state::then(wizard, context, [alive, &container, context, analytics, started, result](QFuture<void>) {
        const bool toEditor = *result == SimpleWizardScreen::editorResult;
        QFuture<void> editor = QtFuture::makeReadyFuture();
        if (toEditor && alive) {
            analytics->track(QStringLiteral("simple.to_editor"));
            editor = analytics->screen<void>(QStringLiteral("editor"), [&] { return pushEditorPage(container); });
        }
        return state::then(editor, context, [&container, analytics, started, toEditor](QFuture<void>) {
            // Measured from before the wizard opened, so editor time counts too: 40 s in the
            // wizard and 300 s in the editor give 340000 ms.
            const auto editing = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            trackProjectClosed(*analytics, *container.read(sceneProvider), editing,
                               toEditor ? QStringLiteral("simple_editor") : QStringLiteral("simple"));
        });
    });
}

}  // namespace

QFuture<void> SimpleWizardScreen::start(QWidget* context, state::Container& container) {
    const auto list = container.read(projectListProvider);
    const auto* listing = list.valueOrNull();
    // A list that has not loaded counts as 0. With three projects the new name gets number 4, with
    // none or no list number 1.
    const int count = listing ? static_cast<int>(listing->projects.size()) : 0;
    const QString name = container.read(l10nProvider)->quickProjectionName(count + 1);
    QFuture<ProjectPtr> created;
    try {
        // A throw here is turned into a failed future, so callers meet creation errors in one form
        // only.
        created = container.read(projectStoreProvider)->create(name);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const QPointer<QWidget> alive(context);
    return state::then(created, context, [alive, &container, context](QFuture<ProjectPtr> done) -> QFuture<void> {
        // `result()` rethrows a failed creation, so nothing below runs without a project.
        const QString id = done.result()->id;
        // The cached list lacks the new project and has to be read again.
        container.invalidate(projectListProvider);
        const QFuture<void> opened = container.notifier(currentProjectProvider).open(id);
        return state::then(opened, context, [alive, &container, context, id](QFuture<void> open) -> QFuture<void> {
            // The future has already finished, so this does not block; it rethrows a failed
            // opening before the wizard can start.
            open.waitForFinished();
            if (!alive) return QtFuture::makeReadyFuture();
            return state::then(runWizard(alive, container, context), context, [alive, &container, context, id](QFuture<void>) {
                return closeEditedProject(alive, container, context, id);
            });
        });
    });
}

}  // namespace brivon
