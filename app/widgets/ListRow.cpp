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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate_();
}

void ListRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        activate_();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace brivon
