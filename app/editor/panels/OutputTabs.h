#pragma once

#include "state/Subscription.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QPushButton;
class QToolButton;

namespace brivon {

class OutputChip;
class ProjectorsButton;

namespace state {
class Container;
}

// The outputs of the scene as chips, each with its connection dot: a tap edits that output, a
// long press or a right click opens its menu (rename, its projector, remove). "+" adds an output;
// the projectors button follows when asked for.
class OutputTabs : public QWidget {
    Q_OBJECT

public:
    OutputTabs(state::Container& container, bool withProjectorsButton, QWidget* parent = nullptr);
    ~OutputTabs() override;

    // The chips in output order.
    std::vector<OutputChip*> chips() const;
    QToolButton* addButton() const { return add_; }
    ProjectorsButton* projectorsButton() const { return projectors_; }

    // The output's menu: waits for the user, then acts while the tabs are still there.
    void openMenu(const QString& outputId);
    // What a menu entry asks for: "rename", "projector" or "remove".
    void runMenuAction(const QString& outputId, const QString& action);

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void rebuildChips(const QStringList& ids, const QStringList& names);
    OutputChip* makeChip(const QString& outputId, const QString& name);

    state::Container& container_;
    QHBoxLayout* chipRow_;
    QToolButton* add_;
    ProjectorsButton* projectors_ = nullptr;
    std::vector<OutputChip*> chips_;
    QStringList shownIds_;
    QStringList shownNames_;
    state::Subscription sceneSubscription_;
    state::Subscription selectedSubscription_;
    state::Subscription l10nSubscription_;
    QMetaObject::Connection displayConnection_;
};

}  // namespace brivon
