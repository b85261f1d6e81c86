#pragma once

#include "project/Project.h"
#include "settings/screen/SettingsTile.h"

#include <QFuture>

#include <functional>

class QMenu;
class QToolButton;

namespace brivon {

namespace state {
class Container;
}

// One project of the projects screen: the camera icon, its name, "<layers> · <when>" and a menu
// with Rename, Duplicate, Export .brvn… and Delete; a tap opens it. After each menu action the
// project list is read again, except after an export or delete whose tile had gone; a failed
// action ends there. Its dialogs and notices stand over `screen`, which outlives the tile: the list
// may be read again, and the tile go, while a dialog is open.
class ProjectTile : public SettingsTile {
    Q_OBJECT

public:
    using Open = std::function<void(const QString& id)>;

    ProjectTile(state::Container& container, ProjectPtr project, QWidget* screen, Open open, QWidget* parent);

    const ProjectPtr& project() const { return project_; }
    QMenu* menu() const { return menu_; }
    QToolButton* menuButton() const { return menuButton_; }

    // The menu's actions; each future finishes once its work and the list's reload are done, and
    // fails with the work.
    QFuture<void> rename();
    QFuture<void> duplicate();
    QFuture<void> exportFile();
    QFuture<void> remove();

private:
    state::Container& container_;
    ProjectPtr project_;
    QWidget* screen_;
    QMenu* menu_;
    QToolButton* menuButton_;
};

}  // namespace brivon
