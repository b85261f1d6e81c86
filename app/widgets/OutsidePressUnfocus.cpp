/*
 * Filters the field's events all the time and the whole application's only between the field's
 * FocusIn and FocusOut. One eventFilter serves both, and watching_ tells whether the application
 * filter is installed.
 */
#include "OutsidePressUnfocus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace brivon {

OutsidePressUnfocus::OutsidePressUnfocus(QWidget* field) : QObject(field), field_(field) {
    field_->installEventFilter(this);
}

OutsidePressUnfocus::~OutsidePressUnfocus() {
    if (watching_) qApp->removeEventFilter(this);
}

bool OutsidePressUnfocus::eventFilter(QObject* watched, QEvent* event) {
    // While the application is watched, the field's events pass here twice, once per filter;
    // watching_ makes the second FocusOut do nothing.
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn && !watching_) {
            qApp->installEventFilter(this);
            watching_ = true;
        } else if (event->type() == QEvent::FocusOut && watching_) {
            qApp->removeEventFilter(this);
            watching_ = false;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && field_->hasFocus()) {
        // The application filter also sees presses delivered to window objects that are not
        // widgets; the cast skips those.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target != field_ && !field_->isAncestorOf(target)) field_->clearFocus();
    }
    return false;
}

}  // namespace brivon
