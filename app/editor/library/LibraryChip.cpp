/*
 * Paints a checkable chip with an optional star before its text and an optional badge after it.
 * The size hint and the painting walk through the same parts with the same constants, so a change
 * to one needs the same change in the other. The checked state comes from QAbstractButton.
 */
#include "LibraryChip.h"

#include "theme/BrivonIcons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace brivon {

namespace {

constexpr int chipHeight = 36;
constexpr int padding = 12;
constexpr int starSize = 16;
constexpr int spacing = 6;
constexpr int badgePadding = 5;

}  // namespace

LibraryChip::LibraryChip(const QString& text, bool featured, const QString& newBadge, QWidget* parent)
    : QAbstractButton(parent), featured_(featured), badge_(newBadge), accent_(QColor::fromRgba(brivonColors::primary)) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    QFont chipFont = font();
    // Set on the widget itself, so that measuring and painting use the same font.
    chipFont.setPixelSize(14);
    setFont(chipFont);
}

QFont LibraryChip::badgeFont() const {
    QFont small = font();
    small.setPixelSize(10);
    small.setWeight(QFont::DemiBold);
    return small;
}

QSize LibraryChip::sizeHint() const {
    // A text 50 wide takes 24 + 50 = 74; a star adds 22, and a badge text 20 wide adds 6 + 20 +
    // 10, which makes 132.
    int width = padding * 2 + fontMetrics().horizontalAdvance(text());
    if (featured_) width += starSize + spacing;
    if (!badge_.isEmpty()) width += spacing + QFontMetrics(badgeFont()).horizontalAdvance(badge_) + 2 * badgePadding;
    return {width, chipHeight};
}

void LibraryChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a one-pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool selected = isChecked();
    painter.setBrush(selected ? QColor::fromRgba(brivonColors::primaryContainer) : Qt::transparent);
    // Being featured shows in the border alone, so it stays visible whether or not the chip is
    // checked.
    const QColor border = featured_ || selected ? accent_ : QColor::fromRgba(brivonColors::outlineVariant);
    painter.setPen(QPen(border, featured_ ? 1.5 : 1));
    painter.drawRoundedRect(box, 8, 8);

    // The left edge of the next part. With the widths used for the size hint it goes from 12 to 34
    // after the star and 84 after the text; the badge then spans 90 to 120, leaving the padding of
    // 12.
    double x = padding;
    if (featured_) {
        const QRectF star(x, (chipHeight - starSize) / 2.0, starSize, starSize);
        brivonIcon(QStringLiteral("star"), accent_.rgba()).paint(&painter, star.toRect());
        x += starSize + spacing;
    }
    painter.setPen(QColor::fromRgba(brivonColors::onSurface));
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The extra pixel is slack for the text's box and does not move the badge.
    painter.drawText(QRectF(x, 0, textWidth + 1, chipHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    if (!badge_.isEmpty()) {
        x += spacing;
        const QFontMetrics metrics(badgeFont());
        const QRectF label(x, (chipHeight - 16) / 2.0, metrics.horizontalAdvance(badge_) + 2 * badgePadding, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent_);
        painter.drawRoundedRect(label, 4, 4);
        painter.setFont(badgeFont());
        painter.setPen(QColor::fromRgba(brivonColors::onPrimary));
        painter.drawText(label, Qt::AlignCenter, badge_);
    }
    if (hasFocus()) {
        painter.setPen(QPen(accent_, 1, Qt::DotLine));
        // Without this the ring would be filled with the brush left over from the background or
        // the badge and cover the chip.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 6, 6);
    }
}

}  // namespace brivon
