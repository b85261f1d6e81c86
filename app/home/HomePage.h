#pragma once

#include "state/Subscription.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QToolButton;

namespace brivon {

class FilesChannel;

namespace state {
class Container;
}

// The home view until the account services and the projects screen exist: the product name, the
// projects of the project store as a plain list, and which outputs are connected. Project
// archives that the system asks the application to open are imported one after the other, each
// ending with a short notice.
class HomePage : public QWidget {
    Q_OBJECT

public:
    explicit HomePage(state::Container& container, QWidget* parent = nullptr);
    ~HomePage() override;

    // The notice last shown, empty before the first one.
    QString notice() const;

private:
    void retranslate();
    void showProjects();
    void showOutputs();
    void showNotice(const QString& text);
    void importFiles(const QStringList& paths);
    void importNext();

    state::Container& container_;
    QLabel* outputs_;
    QLabel* projectsHeader_;
    QListWidget* projects_;
    QLabel* projectsState_;
    QLabel* notice_;
    QToolButton* settings_;
    QTimer noticeTimer_;
    QStringList pendingImports_;
    bool importing_ = false;
    std::unique_ptr<FilesChannel> files_;
    state::Subscription l10nSubscription_;
    state::Subscription projectsSubscription_;
};

}  // namespace brivon
