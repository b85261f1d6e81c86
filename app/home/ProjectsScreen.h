#pragma once

#include "state/Subscription.h"

#include <QFuture>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace brivon {

class AnnouncementsArea;
class FilesChannel;
class ProjectListArea;
class SideAction;
class SnackBar;

namespace state {
class Container;
}

// The home page: the saved projects, newest first, with "New project", "Quick projection",
// "Open .brvn file", the settings and (when the inbox is offered) the notifications. From 900
// wide, a side panel, the list and a column of announcements when there are any; narrower, an app
// bar, compact announcements above the list and two floating buttons. Project archives that the
// system hands over bring the screen back to the top and are imported and opened one after
// another, each once the editor of the one before has been left and the notices before it have
// had their time.
class ProjectsScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int wideFrom = 900;
    static constexpr int fullQuickButtonFrom = 440;

    explicit ProjectsScreen(state::Container& container, QWidget* parent = nullptr);
    ~ProjectsScreen() override;

    bool isWide() const { return shape_ && shape_->wide; }
    ProjectListArea* projectList() const { return list_; }
    // The controls of the layout shown: side entries in the wide one, buttons in the narrow one.
    QWidget* newProjectAction() const { return newProject_; }
    QWidget* quickProjectionAction() const { return quick_; }
    // The side panel's notifications entry; null in the narrow layout and while the inbox is not offered.
    QWidget* notificationsAction() const { return notifications_; }
    // The announcements of the layout shown; null when there are none.
    AnnouncementsArea* announcements() const { return announcements_; }
    // The narrow layout's quick-projection button; null in the wide layout.
    QPushButton* quickProjectionButton() const { return quickButton_; }
    // The notice shown now, else empty.
    QString notice() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void startQuickProjection();

private:
    struct Shape {
        bool wide = false;
        bool announcements = false;
        bool inbox = false;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeNow() const;
    void rebuildIfChanged();
    void rebuild();
    QWidget* wideLayout();
    QWidget* narrowLayout();
    QWidget* appBar(QWidget* parent);
    QWidget* floatingButtons(QWidget* parent);
    void fitNarrow();

    void create();
    void importFile();
    void openSettings();
    void openNotifications();
    void openTile(const QString& id);
    void importFiles(const QStringList& paths);
    void importNext();
    // Runs the action unless another open, create or import runs.
    void runGuarded(const std::function<QFuture<void>()>& action);

    state::Container& container_;
    SnackBar* snack_;
    // The shape the frame was built for; none before the first build.
    std::optional<Shape> shape_;
    QWidget* frame_ = nullptr;
    ProjectListArea* list_ = nullptr;
    AnnouncementsArea* announcements_ = nullptr;
    QWidget* newProject_ = nullptr;
    QWidget* quick_ = nullptr;
    QWidget* notifications_ = nullptr;
    QPushButton* quickButton_ = nullptr;
    QWidget* floating_ = nullptr;
    QStringList pendingImports_;
    bool importing_ = false;
    // The open, create or import running now, from its first prompt until its editor is left: a
    // click meanwhile is dropped, handed-over archives wait for it.
    QFuture<void> busy_ = QtFuture::makeReadyFuture();
    std::unique_ptr<FilesChannel> files_;
    state::Subscription l10nSubscription_;
    state::Subscription announcementsSubscription_;
    state::Subscription authSubscription_;
};

}  // namespace brivon
