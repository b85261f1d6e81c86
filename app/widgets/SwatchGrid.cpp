/*
 * Draws a list of colours as circles in rows and hands a clicked one to a callback. Painting,
 * clicking and centreOf share swatchRect, so a click lands where the circle is drawn. The row
 * length follows from the width, and so does the height a layout asks for. A click leaves the ring
 * alone: the owner moves it with setCurrent.
 */
#include "SwatchGrid.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace brivon {

namespace {

constexpr QRgb lightRing = 0xFFF5F5F7;
constexpr QRgb darkRing = 0xFF41434C;
constexpr double ringWidth = 1.5;

}  // namespace

SwatchGrid::SwatchGrid(std::vector<QRgb> colours, std::function<void(QRgb)> onPicked, QWidget* parent)
    : QWidget(parent), colours_(std::move(colours)), onPicked_(std::move(onPicked)) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SwatchGrid::setCurrent(QRgb argb) {
    if (argb == current_) return;
    current_ = argb;
    update();
}

std::optional<int> SwatchGrid::ringed() const {
    // The first match counts: of two equal colours this gives the lower index, while painting
    // rings both.
    const auto found = std::find(colours_.begin(), colours_.end(), current_);
    if (found == colours_.end()) return std::nullopt;
    return static_cast<int>(found - colours_.begin());
}

int SwatchGrid::perRow(int width) const {
    // The last swatch of a row needs no gap after it, hence width + gap: 300 px hold (300 + 8) /
    // 44 = 7 swatches.
    return std::max(1, (width + gap) / (diameter + gap));
}

int SwatchGrid::heightForWidth(int width) const {
    const int count = static_cast<int>(colours_.size());
    // Rounds up: 10 swatches at 7 a row give (10 + 6) / 7 = 2 rows, 2 * 36 + 8 = 80 px high.
    const int rows = (count + perRow(width) - 1) / perRow(width);
    return rows * diameter + std::max(rows - 1, 0) * gap;
}

QSize SwatchGrid::sizeHint() const {
    const int count = static_cast<int>(colours_.size());
    const int width = count * diameter + std::max(count - 1, 0) * gap;
    return {width, heightForWidth(width)};
}

QRect SwatchGrid::swatchRect(int index) const {
    const int columns = perRow(width());
    return {(index % columns) * (diameter + gap), (index / columns) * (diameter + gap), diameter, diameter};
}

QPoint SwatchGrid::centreOf(int index) const {
    return swatchRect(index).center();
}

void SwatchGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < static_cast<int>(colours_.size()); ++i) {
        const QRgb colour = colours_[static_cast<std::size_t>(i)];
        painter.setPen(QPen(QColor::fromRgba(colour == current_ ? lightRing : darkRing), ringWidth));
        painter.setBrush(QColor::fromRgba(colour));
        // A pen is centred on its path, so half the ring's width is taken off to keep the stroke
        // inside the square.
        const double inset = ringWidth / 2;
        painter.drawEllipse(QRectF(swatchRect(i)).adjusted(inset, inset, -inset, -inset));
    }
}

void SwatchGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < static_cast<int>(colours_.size()); ++i) {
        const QRect r = swatchRect(i);
        const QPoint d = event->position().toPoint() - r.center();
        if (d.x() * d.x() + d.y() * d.y() <= (diameter / 2) * (diameter / 2)) {
            onPicked_(colours_[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

}  // namespace brivon
