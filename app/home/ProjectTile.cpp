/*
 * Shows one project as a tile and carries out the actions of its menu. Each action takes what it
 * needs from the tile, asks the user where necessary, calls the project store and then has the
 * project list read again, which replaces the tiles. Continuations therefore run with the screen
 * as their context and capture no tile. Store calls that throw are turned into failed futures, so
 * one continuation handles both kinds of failure.
 */
#include "ProjectTile.h"

#include "ExportProjectFile.h"
#include "RelativeTime.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/SnackBar.h"
#include "widgets/TextPrompt.h"
#include "l10n/AppLocalizations.h"
#include "platform/Clock.h"
#include "project/FilesLeftBehind.h"
#include "project/ProjectStore.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "theme/BrivonIcons.h"

#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace brivon {

namespace {

// Reads the list again once `work` has succeeded; a failure is logged and passed on.
template <class T>
QFuture<void> reloadAfter(state::Container& container, QObject* context, QFuture<T> work, const char* what) {
    // The container is captured by reference and must outlive the work. `what` is kept as a bare
    // pointer, which holds because the callers pass string literals.
    return state::then(work, context, [&container, what](QFuture<T> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            qWarning().noquote() << "[project]" << what << "falhou:" << state::errorText(std::current_exception());
            // Thrown again so that the returned future fails; the list is then not read again.
            throw;
        }
        container.invalidate(projectListProvider);
    });
}

// Tells a deletion that only left files on disk from one that failed altogether.
bool leftBehind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FilesLeftBehind&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The base class is set up before the members, so the name and id are read from `project` before
// it is moved into project_. The click callback holds its own copy of the id and does not depend
// on the tile's fields.
ProjectTile::ProjectTile(state::Container& container, ProjectPtr project, QWidget* screen, Open open, QWidget* parent)
    : SettingsTile(QStringLiteral("videocam"), project->name, parent,
                   [open = std::move(open), id = project->id] { open(id); }),
      container_(container),
      project_(std::move(project)),
      screen_(screen) {
    setObjectName(QStringLiteral("projectTile"));
    setAccessibleName(project_->name);
    setIconColour(brivonColors::primary);
    const auto l10n = AppLocalizations::of(this);
    // A project without a scene counts as having no layers.
    const int layers = project_->scene ? static_cast<int>(project_->scene->mappings.size()) : 0;
    // Worked out once, from the clock at the moment the tile is made; a new text comes with the
    // next tile.
    const QString when = relativeTime(project_->updatedAt, container_.read(clockProvider)(), *l10n,
                                      QLocale(l10n->localeCode()));
    setSubtitle(l10n->layerCount(layers) + QStringLiteral(" · ") + when);

    menu_ = new QMenu(this);
    menu_->addAction(l10n->renameButton(), this, [this] { rename(); });
    menu_->addAction(l10n->projectDuplicate(), this, [this] { duplicate(); });
    menu_->addAction(l10n->projectMenuExportBrvn(), this, [this] { exportFile(); });
    menu_->addAction(l10n->deleteButton(), this, [this] { remove(); });
    menuButton_ = new QToolButton;
    menuButton_->setObjectName(QStringLiteral("projectTileMenu"));
    menuButton_->setProperty("iconButton", true);
    menuButton_->setIcon(brivonIcon(QStringLiteral("more-vert")));
    menuButton_->setIconSize(QSize(20, 20));
    menuButton_->setToolTip(l10n->projectActions());
    menuButton_->setAccessibleName(l10n->projectActions());
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setMenu(menu_);
    setTrailing(menuButton_);
}

QFuture<void> ProjectTile::rename() {
    // The dialogs stand over the screen: the list may be read again, and this tile go, meanwhile.
    state::Container& container = container_;
    QWidget* screen = screen_;
    const ProjectPtr project = project_;
    const std::optional<QString> name = promptText(screen, project->name, AppLocalizations::of(screen)->projectMenuRename());
    if (!name) {
        // Nothing is written after a cancel, yet the list is still read again.
        container.invalidate(projectListProvider);
        return QtFuture::makeReadyFuture();
    }
    QFuture<ProjectPtr> renamed;
    try {
        renamed = container.read(projectStoreProvider)->rename(project->id, *name);
    } catch (...) {
        // Lets reloadAfter log this failure like one that arrives later.
        renamed = QtFuture::makeExceptionalFuture<ProjectPtr>(std::current_exception());
    }
    return reloadAfter(container, screen, renamed, "renomear");
}

// Asks nothing, so no dialog can outlive the tile here and the fields are used directly, without
// the copies that the other actions make.
QFuture<void> ProjectTile::duplicate() {
    QFuture<ProjectPtr> copied;
    try {
        copied = container_.read(projectStoreProvider)->duplicate(project_->id);
    } catch (...) {
        copied = QtFuture::makeExceptionalFuture<ProjectPtr>(std::current_exception());
    }
    return reloadAfter(container_, screen_, copied, "duplicar");
}

// The tile's menu may still be open over a tile the list just replaced: the choice made in it
// counts all the same (the list is read again after each action, and the project is named by id).
QFuture<void> ProjectTile::exportFile() {
    // Copies: the tile may go while the dialog is open.
    state::Container& container = container_;
    QWidget* screen = screen_;
    const ProjectPtr project = project_;
    // exportProjectFile shows its own messages, so only the log line and the reload are added
    // here. A cancelled save dialog finishes without failure and so also has the list read again.
    return reloadAfter(container, screen, exportProjectFile(screen, container, project), "exportar");
}

// Asks for confirmation, has the store delete the project and reports a failure on the screen. It
// does not use reloadAfter, which reads the list again only after a success.
QFuture<void> ProjectTile::remove() {
    state::Container& container = container_;
    QWidget* screen = screen_;
    const ProjectPtr project = project_;
    const auto l10n = AppLocalizations::of(screen);
    const bool yes = confirmAction(screen, l10n->deleteProjectQuestion(project->name), l10n->deleteProjectText(),
                                   l10n->deleteButton(), true);
    if (!yes) {
        container.invalidate(projectListProvider);
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> removed;
    try {
        removed = container.read(projectStoreProvider)->remove(project->id);
    } catch (...) {
        removed = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // The list is read again whatever came of it: a project whose files did not all go has left it.
    const QPointer<QWidget> alive(screen);
    // The name is copied for the message, since the tile and its project may be gone when the
    // deletion ends.
    return state::then(removed, screen, [&container, alive, name = project->name](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[project] excluir falhou:" << state::errorText(error);
            // Comes before the check of the screen, so the list is refreshed even when there is
            // nowhere left to show a message.
            container.invalidate(projectListProvider);
            if (alive) {
                const auto l10n = AppLocalizations::of(alive);
                const QString why = l10n->failure(error);
                // With files left behind, the project itself is deleted and the message says so by
                // name; any other failure is shown as a deletion that did not happen.
                SnackBar::showOn(alive, leftBehind(error) ? l10n->projectDeletedFilesLeft(name, why) : l10n->couldNotDeleteProject(why));
            }
            // The message does not settle the failure: the returned future still fails for whoever
            // waits on it.
            throw;
        }
        container.invalidate(projectListProvider);
    });
}

}  // namespace brivon
