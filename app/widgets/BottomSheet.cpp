/*
 * A frameless dialog that computes its own geometry each time it is shown and paints its own
 * background. Width, height and position derive from the parent's window, or from the screen when
 * there is no parent.
 */
#include "BottomSheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace brivon {

BottomSheet::BottomSheet(QWidget* view, Kind kind)
    : QDialog(view, (kind == Kind::popup ? Qt::Popup : Qt::Dialog) | Qt::FramelessWindowHint) {
    setModal(true);
    setProperty("sheet", true);
    // Leaves the area outside the painted shape see-through, which the rounded corners need.
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(0, 8, 0, 8);
}

void BottomSheet::showEvent(QShowEvent* event) {
    place();
    QDialog::showEvent(event);
}

void BottomSheet::place() {
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = window ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size())
                              : (screen() ? screen()->availableGeometry() : QRect(0, 0, maxWidth, 800));
    const int width = std::min(area.width(), maxWidth);
    adjustSize();
    // A set fraction wins, then the layout's height for this width, then the plain size hint. The
    // result is capped at the window's height.
    const int wanted = heightFraction_ > 0 ? static_cast<int>(area.height() * heightFraction_)
                                           : (heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    const int height = std::min(wanted, area.height());
    // QRect::bottom() is top + height - 1, hence the + 1: in a window 800 high at top 0, a sheet
    // of 300 starts at 500.
    setGeometry(area.left() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height);
}

void BottomSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = rect();
    // The shape reaches one radius below the widget, so its lower corners are cut off and the
    // bottom edge stays square.
    shape.addRoundedRect(r.adjusted(0, 0, 0, cornerRadius), cornerRadius, cornerRadius);
    painter.fillPath(shape, QColor::fromRgba(background));
}

}  // namespace brivon
