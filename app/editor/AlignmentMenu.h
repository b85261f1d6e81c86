#pragma once

#include "model/AlignmentSnapshot.h"
#include "state/Subscription.h"

#include <QDateTime>
#include <QString>
#include <QToolButton>

#include <vector>

namespace brivon {

namespace state {
class Container;
}

// The canvas toolbar's button of saved alignments. Its menu, built as it opens, saves the current
// alignment and lists the snapshots; a row applies its snapshot, and its buttons rename or delete
// it. Saving and renaming ask for the name first.
class AlignmentMenu : public QToolButton {
    Q_OBJECT

public:
    explicit AlignmentMenu(state::Container& container, QWidget* parent = nullptr);
    ~AlignmentMenu() override;

    // Day/month hours:minutes, each two digits: "05/03 09:07".
    static QString dateText(const QDateTime& at);

    // What a menu row asks for: "save", or "apply:", "ren:" or "del:" and a snapshot id. The
    // prompts of "save" and "ren:" wait for the user.
    void choose(const QString& value);

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();
    void fillMenu();
    void chooseLater(const QString& value);

    state::Container& container_;
    // The snapshots the menu was last filled with.
    std::vector<AlignmentSnapshotPtr> listed_;
    state::Subscription sceneSubscription_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
