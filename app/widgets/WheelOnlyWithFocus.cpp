#include "WheelOnlyWithFocus.h"

#include <QEvent>
#include <QWidget>

namespace brivon {

WheelOnlyWithFocus::WheelOnlyWithFocus(QWidget* control, QWidget* focusHolder)
    : QObject(control), focusHolder_(focusHolder ? focusHolder : control) {
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(this);
}

void WheelOnlyWithFocus::install(QWidget* control, QWidget* focusHolder) {
    new WheelOnlyWithFocus(control, focusHolder);
}

bool WheelOnlyWithFocus::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::Wheel || (focusHolder_ && focusHolder_->hasFocus())) return false;
    // Not taken: the system passes the wheel on to the parents, up to the panel's scroll area.
    event->ignore();
    return true;
}

}  // namespace brivon
