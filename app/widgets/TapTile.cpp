/*
 * A release outside the tile is no tap, and acceptsTap can refuse one inside; the keys tap without
 * asking it.
 */
#include "TapTile.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace brivon {

TapTile::TapTile(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TapTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && acceptsTap()) emit tapped();
}

void TapTile::keyPressEvent(QKeyEvent* event) {
    // Other keys go to the base class, which leaves them to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        emit tapped();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace brivon
