/*
 * Starts the write of the open project's pending changes and reports how it ended. saveNow hands
 * the future of writePendingSaves to a continuation that shows one of two notices, so a write that
 * could not start and one that failed midway end in the same catch block.
 */
#include "SaveNow.h"

#include "widgets/CommitFocusedField.h"
#include "widgets/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"

#include <QDebug>
#include <QPointer>

namespace brivon {

namespace {

constexpr std::chrono::milliseconds savedNoticeTime{1000};

}  // namespace

QFuture<void> writePendingSaves(state::Container& container) {
    // Has to come before flush, so that text still sitting in an edited field is part of what gets
    // written.
    commitFocusedField();
    try {
        return container.notifier(currentProjectProvider).flush();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

QFuture<void> saveNow(QWidget* view, state::Container& container) {
    // Without a project (a station's scene edited from here) nothing is written: nothing is claimed.
    if (!container.read(currentProjectProvider)) return QtFuture::makeReadyFuture();
    // The view can be destroyed while the write runs; this pointer then reads null and the
    // continuation stops before touching it.
    const QPointer<QWidget> alive(view);
    return state::then(writePendingSaves(container), view, [alive](QFuture<void> done) {
        if (!alive) return;
        const auto l10n = AppLocalizations::of(alive);
        try {
            // Rethrows the exception held by the future, which is what brings a failed write to
            // the catch below.
            done.waitForFinished();
            SnackBar::showOn(alive, l10n->projectSavedNotice(), savedNoticeTime);
        } catch (...) {
            qWarning().noquote() << "[project] salvar falhou:" << state::errorText(std::current_exception());
            SnackBar::showOn(alive, l10n->couldNotSaveProject(l10n->failure(std::current_exception())));
        }
    });
}

}  // namespace brivon
