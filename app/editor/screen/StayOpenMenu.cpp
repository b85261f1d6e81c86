/*
 * Catches the left-button release and the confirm keys before QMenu sees them, because QMenu
 * closes the menu when it triggers an entry itself.
 */
#include "StayOpenMenu.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace brivon {

bool StayOpenMenu::runKeptOpen() {
    QAction* action = activeAction();
    // False passes the event on to QMenu: no active entry, a disabled one, or one without the
    // mark, whose missing property reads as false.
    if (!action || !action->isEnabled() || !action->property("keepsMenuOpen").toBool()) return false;
    action->trigger();
    return true;
}

void StayOpenMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && runKeptOpen()) return;
    QMenu::mouseReleaseEvent(event);
}

void StayOpenMenu::keyPressEvent(QKeyEvent* event) {
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (confirm && runKeptOpen()) return;
    QMenu::keyPressEvent(event);
}

}  // namespace brivon
