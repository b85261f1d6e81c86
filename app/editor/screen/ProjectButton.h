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

// The canvas toolbar's project button: the page title (at most 180 pixels, less when the toolbar
// gives it less room; cut with an ellipsis), the save-state mark and a drop-down arrow. Its menu saves, exports the project file
// or the video, opens another project file and renames the project; without an open project
// only opening is enabled.
class ProjectButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int maxTitleWidth = 180;
    // The least the title shrinks to: its first letters and the ellipsis.
    static constexpr int minTitleWidth = 48;

    ProjectButton(state::Container& container, const QString& title, QWidget* parent = nullptr);
    ~ProjectButton() override;

    void setTitle(const QString& title);
    // The width the title may take, within its bounds.
    void setTitleRoom(int width);
    int titleRoom() const { return titleRoom_; }
    // The title's width when it may take `room`.
    int titleWidthWithin(int room) const;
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
    int titleRoom_ = maxTitleWidth;
    state::Subscription saveSubscription_;
};

}  // namespace brivon
