#pragma once

#include "state/Subscription.h"

#include <QToolButton>

class QLabel;
class QMenu;

namespace brivon {

class ElidedLabel;

namespace state {
class Container;
}

// The canvas toolbar's project button: the page title (at most 180 pixels, cut with an
// ellipsis), the save-state mark and a drop-down arrow. Its menu saves, exports the project file
// or the video, opens another project file and renames the project; without an open project
// only opening is enabled.
class ProjectButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int maxTitleWidth = 180;

    ProjectButton(state::Container& container, const QString& title, QWidget* parent = nullptr);
    ~ProjectButton() override;

    void setTitle(const QString& title);
    ElidedLabel* titleLabel() const { return title_; }
    QLabel* saveMark() const { return mark_; }
    // Fills the menu as it would open now.
    QMenu* fill();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void refreshMark();
    // Runs a menu entry once the menu has closed.
    void later(std::function<void()> action);

    state::Container& container_;
    ElidedLabel* title_;
    QLabel* mark_;
    QLabel* arrow_;
    state::Subscription saveSubscription_;
};

}  // namespace brivon
