#include "ListRow.h"

#include "theme/BrivonColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace brivon {

ListRow::ListRow(std::function<void()> activate, QWidget* parent) : QWidget(parent), activate_(std::move(activate)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ListRow::paintEvent(QPaintEvent*) {
    if (!underMouse() && !hasFocus()) return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(brivonColors::surfaceHighest));
}

void ListRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void ListRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        activate();
    else
        QWidget::keyPressEvent(event);
}

void ListRow::activate() {
    // Run from a copy: an action that opens a dialog may see this row freed in the dialog's event
    // loop, and the closure with it.
    const std::function<void()> action = activate_;
    if (action) action();
}

}  // namespace brivon
