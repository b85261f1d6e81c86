/*
 * Paints the cues as rows in a single widget, with no child widget for a row. setCues takes the
 * rows and the current index and starts two animations, slide_ for the highlight's top and fade_
 * for its opacity; their ticks ask for a repaint, and paintEvent reads their values. rowRect
 * places the rows for painting, for the highlight and for clicks alike, and contentHeight gives
 * the layout a height to match. A click only reports the row's index through tapped_.
 */
#include "LiveCueList.h"

#include "LiveCues.h"
#include "theme/BrivonColors.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

namespace brivon {

namespace {

constexpr int cueListPadding = 16;
constexpr int numberWidth = 36;
constexpr int emptyPanelPadding = 20;

}  // namespace

LiveCueList::LiveCueList(QWidget* parent)
    : QWidget(parent),
      slide_(new QVariantAnimation(this)),
      fade_(new QVariantAnimation(this)),
      accent_(QColor::fromRgba(brivonColors::primary)),
      rowColour_(QColor::fromRgba(brivonColors::surface)) {
    // Minimum makes the hint's height a floor: the list may grow with its slot but is not squeezed
    // below its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    for (QVariantAnimation* animation : {slide_, fade_}) {
        animation->setDuration(highlightMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // With both ends at 0 there is no highlight until setCues names a current cue.
    slide_->setStartValue(0.0);
    slide_->setEndValue(0.0);
    fade_->setStartValue(0.0);
    fade_->setEndValue(0.0);
}

void LiveCueList::setTexts(const QString& emptyTitle, const QString& emptyHint) {
    emptyTitle_ = emptyTitle;
    emptyHint_ = emptyHint;
    updateGeometry();
    update();
}

void LiveCueList::setCues(std::vector<MarkerPtr> cues, std::optional<std::size_t> current) {
    const bool sameRows = cues == cues_;
    // The playhead moves it on every tick; nothing to draw again unless a row or the current cue changed.
    if (sameRows && current == current_) return;
    // Kept because current_ is overwritten before the animations are set up, and they depend on
    // whether there was a highlight.
    const std::optional<std::size_t> before = current_;
    cues_ = std::move(cues);
    current_ = current;
    if (!sameRows) updateGeometry();
    if (current_ != before) {
        // The highlight slides from the previous row, or fades in where there was none.
        const double top = current_ ? rowRect(*current_).top() : slide_->currentValue().toDouble();
        slide_->stop();
        // Starting from the animated value lets a change in the middle of a slide go on from where
        // the highlight is. Without a previous cue both ends are the same, so it appears in place.
        // When the current cue goes away, top is the present position and the highlight fades out
        // there.
        slide_->setStartValue(before ? slide_->currentValue().toDouble() : top);
        slide_->setEndValue(top);
        slide_->start();
        fade_->stop();
        // Between two cues this runs from the opacity reached so far to 1, so a highlight already
        // at full strength does not blink.
        fade_->setStartValue(fade_->currentValue().toDouble());
        fade_->setEndValue(current_ ? 1.0 : 0.0);
        fade_->start();
    } else if (current_ && !sameRows) {
        // The rows changed but the current index did not. Equal ends put the highlight on its row
        // at once and drop a slide still under way.
        slide_->stop();
        slide_->setStartValue(double(rowRect(*current_).top()));
        slide_->setEndValue(double(rowRect(*current_).top()));
    }
    update();
}

bool LiveCueList::isAnimating() const {
    return slide_->state() == QAbstractAnimation::Running || fade_->state() == QAbstractAnimation::Running;
}

QRect LiveCueList::rowRect(std::size_t index) const {
    return {cueListPadding, cueListPadding + int(index) * (rowHeight + rowGap), width() - 2 * cueListPadding, rowHeight};
}

int LiveCueList::contentHeight(int width) const {
    if (cues_.empty()) {
        QFont small = font();
        small.setPixelSize(13);
        // The floor of 40 keeps a usable width for wrapping when the list is narrower than its
        // padding.
        const int textWidth = std::max(40, width - 2 * (cueListPadding + emptyPanelPadding));
        const QRect title = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, emptyTitle_);
        const QRect hint = QFontMetrics(small).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, emptyHint_);
        // The 8 between title and hint is used again in paintEvent; the two must agree or the
        // panel would not fit its text.
        return 2 * (cueListPadding + emptyPanelPadding) + title.height() + 8 + hint.height();
    }
    // Rows have one gap fewer than their number: three rows take 32 of padding, three heights and
    // two gaps.
    return 2 * cueListPadding + int(cues_.size()) * (rowHeight + rowGap) - rowGap;
}

int LiveCueList::heightForWidth(int width) const {
    return contentHeight(width);
}

QSize LiveCueList::sizeHint() const {
    // The width matters only for the wrapped text of the empty list; 320 stands in while there is
    // no width yet.
    return {320, contentHeight(width() > 0 ? width() : 320)};
}

QSize LiveCueList::minimumSizeHint() const {
    return {160, contentHeight(width() > 0 ? width() : 320)};
}

void LiveCueList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = QColor::fromRgba(brivonColors::onSurface);
    const QColor grey = QColor::fromRgba(brivonColors::onSurfaceVariant);
    const QColor border = QColor::fromRgba(brivonColors::outline);

    if (cues_.empty()) {
        // As tall as its text, however tall the list's slot.
        const QRectF panel(cueListPadding, cueListPadding, width() - 2 * cueListPadding,
                           contentHeight(width()) - 2 * cueListPadding);
        painter.setPen(QPen(border, 1));
        painter.setBrush(rowColour_);
        // Half a pixel inwards on each side keeps the line of width 1 inside the panel and on
        // whole pixels.
        painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        const QRect inner = panel.toRect().adjusted(emptyPanelPadding, emptyPanelPadding, -emptyPanelPadding, -emptyPanelPadding);
        painter.setPen(text);
        // Measured while the title's font is still set, since the hint starts below the wrapped
        // title.
        const QRect title = painter.boundingRect(inner, Qt::TextWordWrap, emptyTitle_);
        painter.drawText(inner, Qt::TextWordWrap, emptyTitle_);
        QFont small = font();
        small.setPixelSize(13);
        painter.setFont(small);
        painter.setPen(grey);
        painter.drawText(inner.adjusted(0, title.height() + 8, 0, 0), Qt::TextWordWrap, emptyHint_);
        return;
    }

    // The highlight under the rows, where the animation has it.
    const double highlight = fade_->currentValue().toDouble();
    if (highlight > 0) {
        QColor tint = accent_;
        // Halfway through a fade the tint is at 0.07 and the edge at 0.5, so both come and go
        // together.
        tint.setAlphaF(0.14 * highlight);
        QColor edge = accent_;
        edge.setAlphaF(highlight);
        const QRectF box(cueListPadding, slide_->currentValue().toDouble(), width() - 2 * cueListPadding, rowHeight);
        painter.setPen(QPen(edge, 1.5));
        painter.setBrush(tint);
        // 0.75 is half the pen's width, which keeps the edge inside the row.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }

    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    for (std::size_t i = 0; i < cues_.size(); ++i) {
        const QRect row = rowRect(i);
        const bool isCurrent = current_ == i;
        // The current row gets no box of its own, since that would be painted over the highlight
        // beneath it.
        if (!isCurrent) {
            painter.setPen(QPen(border, 1));
            painter.setBrush(rowColour_);
            painter.drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
        const QRect number(row.left() + 12, row.top(), numberWidth, row.height());
        painter.setFont(bold);
        painter.setPen(isCurrent ? accent_ : grey);
        painter.drawText(number, Qt::AlignVCenter | Qt::AlignLeft, QString::number(i + 1));

        painter.setFont(font());
        const QString time = liveCues::formatTime(cues_[i]->time);
        const int timeWidth = painter.fontMetrics().horizontalAdvance(time);
        // The time is measured before the name is placed, because its width decides how much room
        // the name has.
        const QRect timeBox(row.right() - 14 - timeWidth, row.top(), timeWidth, row.height());
        painter.setPen(grey);
        painter.drawText(timeBox, Qt::AlignVCenter | Qt::AlignRight, time);

        const QRect name(number.right() + 4, row.top(), timeBox.left() - 12 - number.right() - 4, row.height());
        painter.setPen(text);
        // In a very narrow list the room between number and time turns negative, so it is held at
        // 0 for the cut.
        painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(cues_[i]->name, Qt::ElideRight, std::max(0, name.width())));
    }
}

void LiveCueList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A release in the gap between two rows or in the padding hits no row and does nothing.
    for (std::size_t i = 0; i < cues_.size(); ++i)
        if (rowRect(i).contains(event->position().toPoint())) {
            // The loop ends right after the call, so it does not run on over cues that the
            // callback may have replaced.
            if (tapped_) tapped_(i);
            return;
        }
}

}  // namespace brivon
