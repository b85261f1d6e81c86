#pragma once

#include "state/Subscription.h"

#include <QFuture>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QToolButton;
class QListWidgetItem;
class QPushButton;

namespace brivon {

class FilesChannel;

namespace state {
class Container;
}

// The home view until the account services and the projects screen exist: the product name, the
// projects of the project store as a plain list (a click opens one in the editor), "New project",
// "Open .brvn file", and which outputs are connected. Project archives that the system asks the
// application to open bring the home page back to the top, then are imported and opened one
// after the other, each once the editor of the one before has been left.
class HomePage : public QWidget {
    Q_OBJECT

public:
    explicit HomePage(state::Container& container, QWidget* parent = nullptr);
    ~HomePage() override;

    // The notice last shown, empty before the first one.
    QString notice() const;
    QListWidget* projectList() const { return projects_; }
    QPushButton* newProjectButton() const { return newProject_; }
    QPushButton* openFileButton() const { return openFile_; }

private:
    void retranslate();
    void showProjects();
    void showOutputs();
    void showNotice(const QString& text);
    void importFiles(const QStringList& paths);
    void importNext();
    void openClicked(QListWidgetItem* item);
    void runGuarded(const std::function<QFuture<void>()>& action);

    state::Container& container_;
    QLabel* outputs_;
    QLabel* projectsHeader_;
    QListWidget* projects_;
    QLabel* projectsState_;
    QLabel* notice_;
    QToolButton* settings_;
    QPushButton* newProject_;
    QPushButton* openFile_;
    QTimer noticeTimer_;
    QStringList pendingImports_;
    bool importing_ = false;
    // The open, create or import running now; the next one waits for it.
    QFuture<void> busy_ = QtFuture::makeReadyFuture();
    std::unique_ptr<FilesChannel> files_;
    state::Subscription l10nSubscription_;
    state::Subscription projectsSubscription_;
};

}  // namespace brivon
