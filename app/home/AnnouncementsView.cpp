/*
 * Shows announcements as a single card or as a strip of equally wide pages seen through a scroll
 * area. rebuild() creates the widgets for the current list, placePages() sizes them to the view's
 * width, and go() moves the scroll bar to a page. The timer, arrows and dots all go through go(),
 * which keeps index_, the scroll position and the dots in step. Since the scroll position is the
 * index times the page width, each change of width needs placePages() again.
 */
#include "AnnouncementsView.h"

#include "AnnouncementCard.h"
#include "AnnouncementDots.h"
#include "widgets/ScrollingArea.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace brivon {

namespace {

constexpr int arrowSize = 36;
constexpr int compactPagerHeight = 96;

// The pager over the strip of pages, moved only by the carousel; nothing behind the cards'
// rounded corners.
QScrollArea* pagerArea(QWidget* strip, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setProperty("plain", true);
    area->setWidget(strip);
    area->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the strip's background filling on.
    strip->setAutoFillBackground(false);
    return area;
}

QToolButton* carouselArrow(const QString& icon, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setIcon(brivonIcon(icon));
    arrow->setIconSize(QSize(20, 20));
    arrow->setFixedSize(arrowSize, arrowSize);
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->setStyleSheet(QStringLiteral("QToolButton { background: rgba(9, 9, 11, 190); border: 1px solid #41434C;"
                                        " border-radius: %1px; } QToolButton:hover { background: #262A31; }")
                             .arg(arrowSize / 2));
    arrow->hide();
    return arrow;
}

}  // namespace

AnnouncementsView::AnnouncementsView(AnnouncementList announcements, bool compact, Open open, QWidget* parent)
    : QWidget(parent), announcements_(std::move(announcements)), compact_(compact), open_(std::move(open)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    timer_.setInterval(advanceMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The timer keeps ticking under the pointer and the tick is just dropped, so after the
        // pointer leaves, the next move can come sooner than a full interval.
        if (!hovering_) go(index_ + 1, false);
    });
    rebuild();
    restartTimer();
}

void AnnouncementsView::setAnnouncements(AnnouncementList announcements) {
    // An equal list keeps the widgets, and with them a running slide and each card's scroll
    // position.
    if (announcements == announcements_) return;
    announcements_ = std::move(announcements);
    if (index_ >= count()) index_ = 0;
    rebuild();
}

// Replaces all child widgets. The cards and dots go with deleteLater, so one whose click handler
// is still running is not destroyed under it. strip_ and slide_ are only set to null because the
// old pager owns them and takes them along.
void AnnouncementsView::rebuild() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (QWidget* old : {single_, static_cast<QWidget*>(pager_), static_cast<QWidget*>(dots_)})
        if (old) old->deleteLater();
    delete previous_;
    delete next_;
    single_ = nullptr;
    pager_ = nullptr;
    strip_ = nullptr;
    dots_ = nullptr;
    previous_ = next_ = nullptr;
    slide_ = nullptr;
    // The inner function holds its own copy of the announcement, so it stays valid when
    // announcements_ is replaced.
    const auto opener = [this](const Announcement& announcement) { return [this, announcement] { open_(announcement); }; };
    if (announcements_.size() == 1) {
        single_ = new AnnouncementCard(announcements_.front(), compact_, opener(announcements_.front()), this);
        column->addWidget(single_);
        return;
    }
    // Has no parent yet; pagerArea hands it to the scroll area, which then owns it.
    strip_ = new QWidget;
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const Announcement& announcement : announcements_) {
        // A card taller than its page scrolls inside it.
        QScrollArea* page =
            makeScrollingArea(new AnnouncementCard(announcement, compact_, opener(announcement)), Qt::Vertical, strip_);
        page->setProperty("plain", true);
        row->addWidget(page);
    }
    pager_ = pagerArea(strip_, this);
    // Animates the hidden scroll bar's value, which still moves the strip although the bar is
    // never shown.
    slide_ = new QPropertyAnimation(pager_->horizontalScrollBar(), "value", pager_);
    slide_->setDuration(300);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    column->addWidget(pager_);
    dots_ = new AnnouncementDots([this](int i) { go(i, true); }, this);
    dots_->setCount(count());
    dots_->setCurrent(index_);
    column->addWidget(dots_);
    previous_ = carouselArrow(QStringLiteral("chevron-left"), this);
    next_ = carouselArrow(QStringLiteral("chevron-right"), this);
    connect(previous_, &QToolButton::clicked, this, [this] { go(index_ - 1, true); });
    connect(next_, &QToolButton::clicked, this, [this] { go(index_ + 1, true); });
    // New arrows start hidden; this shows them when the pointer was already over the view before
    // the rebuild.
    setHovering(hovering_);
    // A rebuild at an unchanged width brings no resize event, so the new pages are placed here.
    placePages();
}

int AnnouncementsView::heightForWidth(int width) const {
    if (single_)
        return single_->hasHeightForWidth()
                   ? single_->heightForWidth(width)
                   : std::clamp(single_->sizeHint().height(), single_->minimumHeight(), single_->maximumHeight());
    // The 8 is the column's spacing between pager and dots and must change with it.
    return pagerHeight(width) + 8 + (dots_ ? dots_->sizeHint().height() : 0);
}

int AnnouncementsView::pagerHeight(int width) const {
    // Multiplies first, as 9 / 16 alone would be 0 in integers. A width of 480 gives 270 for the
    // picture plus 230, so 500.
    return compact_ ? compactPagerHeight : width * 9 / 16 + 230;
}

QSize AnnouncementsView::sizeHint() const {
    const int width = 480;
    return {width, heightForWidth(width)};
}

void AnnouncementsView::placePages() {
    if (!pager_) return;
    const int pageWidth = std::max(1, width());
    const int pageHeight = pagerHeight(pageWidth);
    pager_->setFixedHeight(pageHeight);
    // Direct children only, so that scroll areas inside a card would keep their own size.
    for (QScrollArea* page : strip_->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
        page->setFixedSize(pageWidth, pageHeight);
    // The strip is sized before the scroll value is set because the bar clamps values to its
    // range. At a page width of 600, index 2 lands on 1200.
    strip_->resize(pageWidth * count(), pageHeight);
    // A slide under way aims at a position worked out for the old width.
    if (slide_) slide_->stop();
    pager_->horizontalScrollBar()->setValue(index_ * pageWidth);
    const int middle = pageHeight / 2 - arrowSize / 2;
    previous_->move(8, middle);
    next_->move(width() - arrowSize - 8, middle);
    // The arrows are siblings of the pager and overlap it, so they must be on top to be seen and
    // clicked.
    previous_->raise();
    next_->raise();
}

void AnnouncementsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height follows the width: layouts above see it as the minimum.
    const int wanted = heightForWidth(width());
    // A new minimum may bring another resize; the check ends that round once the height fits the
    // width.
    if (minimumHeight() != wanted) setMinimumHeight(wanted);
    placePages();
}

void AnnouncementsView::go(int index, bool manual) {
    // Also keeps the modulo below from dividing by zero.
    if (announcements_.empty()) return;
    const int n = count();
    // C++ keeps the sign in %, hence the second step: with 3 cards, -1 gives -1, then 2, and 3
    // gives 0.
    const int target = ((index % n) + n) % n;
    if (pager_) {
        const int to = target * std::max(1, width());
        slide_->stop();
        // Only a neighbouring page slides. Wrapping from the last of 3 cards to the first is a
        // distance of 2 and jumps, as does any move while the view is hidden. A slide starts from
        // the present scroll value, so one that interrupts another does not jerk.
        if (std::abs(target - index_) <= 1 && isVisible()) {
            slide_->setStartValue(pager_->horizontalScrollBar()->value());
            slide_->setEndValue(to);
            slide_->start();
        } else {
            pager_->horizontalScrollBar()->setValue(to);
        }
    }
    index_ = target;
    if (dots_) dots_->setCurrent(index_);
    if (manual) restartTimer();
}

void AnnouncementsView::restartTimer() {
    timer_.stop();
    // A single card has nowhere to go, so its timer stays off.
    if (count() >= 2) timer_.start();
}

void AnnouncementsView::setHovering(bool hovering) {
    // Remembered even with a single card, which has no arrows, so that a later rebuild can show
    // them.
    hovering_ = hovering;
    if (previous_) previous_->setVisible(hovering);
    if (next_) next_->setVisible(hovering);
}

void AnnouncementsView::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void AnnouncementsView::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

}  // namespace brivon
