#include "InboxIcon.h"

#include "theme/BrivonIcons.h"

#include <QPainter>
#include <QStyle>

namespace brivon {

InboxIcon::InboxIcon(int count, int size, QWidget* parent)
    : QWidget(parent),
      count_(count),
      size_(size),
      bellColor_(QColor::fromRgba(brivonColors::icon)),
      badgeColor_(QColor::fromRgba(brivonColors::error)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString InboxIcon::badgeText(int count) {
    if (count <= 0) return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void InboxIcon::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    update();
}

int InboxIcon::iconSize() const {
    return size_ > 0 ? size_ : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
}

QSize InboxIcon::sizeHint() const {
    // Room for the badge beyond the bell's top right corner.
    const int side = iconSize();
    return {side + side / 2 + 4, side + 6};
}

void InboxIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = iconSize();
    const QRect bell(0, height() - side - 1, side, side);
    brivonIcon(count_ > 0 ? QStringLiteral("bell-filled") : QStringLiteral("bell"), bellColor_.rgba())
        .paint(&painter, bell);
    const QString badge = badgeText(count_);
    if (badge.isEmpty()) return;
    QFont font = painter.font();
    font.setPixelSize(std::max(9, side * 5 / 9));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(badge);
    const int badgeHeight = QFontMetrics(font).height() + 1;
    const int badgeWidth = std::max(badgeHeight, textWidth + 8);
    const QRectF box(std::min<double>(bell.center().x() + 1, width() - badgeWidth), 0, badgeWidth, badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeColor_);
    painter.drawRoundedRect(box, badgeHeight / 2.0, badgeHeight / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, badge);
}

}  // namespace brivon
