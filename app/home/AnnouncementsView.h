#pragma once

#include "Announcement.h"

#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QToolButton;

namespace brivon {

class AnnouncementDots;

// The announcements carousel: one card alone, or a pager of cards with dots under it, arrows
// while the pointer is over it, and a move to the next card every 10 seconds unless the pointer
// is there. Give it at least one announcement.
class AnnouncementsView : public QWidget {
    Q_OBJECT

public:
    using Open = std::function<void(const Announcement&)>;
    static constexpr int advanceMs = 10000;

    AnnouncementsView(AnnouncementList announcements, bool compact, Open open, QWidget* parent = nullptr);

    // A new list keeps the index while it exists, else goes back to the first; the timer runs on.
    void setAnnouncements(AnnouncementList announcements);
    int currentIndex() const { return index_; }
    int count() const { return static_cast<int>(announcements_.size()); }
    bool isHovering() const { return hovering_; }
    bool isAdvancing() const { return timer_.isActive(); }
    // Goes to index modulo the count; a manual move restarts the timer.
    void go(int index, bool manual);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // A page's height at that width: a picture at 16:9 above its text, or one compact row.
    int pagerHeight(int width) const;
    void restartTimer();
    void placePages();
    void setHovering(bool hovering);

    AnnouncementList announcements_;
    bool compact_;
    Open open_;
    int index_ = 0;
    bool hovering_ = false;
    QTimer timer_;
    QWidget* single_ = nullptr;
    QScrollArea* pager_ = nullptr;
    QWidget* strip_ = nullptr;
    AnnouncementDots* dots_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QPropertyAnimation* slide_ = nullptr;
};

}  // namespace brivon
