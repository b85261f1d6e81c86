/*
 * Watches a widget's mouse events and turns them into handler calls. A left press starts the hold
 * timer, and what comes first decides the gesture: the timer makes it a long press, enough
 * movement a drag, the release a tap. Left and right presses are consumed here, so the target's
 * own mouse handlers do not see them.
 */
#include "PointerGesture.h"

#include "widgets/PressAndHold.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace brivon {

// The target is also the parent, so this object goes with the widget and its creator need not keep
// it.
PointerGesture::PointerGesture(QWidget* target, Handlers handlers) : QObject(target), handlers_(std::move(handlers)) {
    hold_.setSingleShot(true);
    hold_.setInterval(PressAndHold::holdMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        held_ = true;
        if (handlers_.longPress) handlers_.longPress(start_);
    });
    target->installEventFilter(this);
}

bool PointerGesture::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint position = mouse->position().toPoint();
        if (mouse->button() == Qt::RightButton) {
            if (handlers_.secondaryTap) handlers_.secondaryTap(position, mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() != Qt::LeftButton) break;
        pressed(position);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return mouse->button() == Qt::RightButton;
        // The second press of a double click: no tap, hold or drag of its own.
        down_ = false;
        hold_.stop();
        if (handlers_.doubleTap) handlers_.doubleTap(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!down_ || !(mouse->buttons() & Qt::LeftButton)) break;
        moved(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        released();
        return true;
    }
    // A hidden widget may not get the release, so a running drag is ended here. The flag is
    // cleared before the call, so a handler that asks already sees no drag.
    case QEvent::Hide:
        hold_.stop();
        down_ = false;
        if (dragging_) {
            dragging_ = false;
            if (handlers_.dragEnd) handlers_.dragEnd();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PointerGesture::pressed(QPoint position) {
    down_ = true;
    held_ = false;
    dragging_ = false;
    start_ = last_ = position;
    hold_.start();
    if (handlers_.press) handlers_.press(position);
}

void PointerGesture::moved(QPoint position) {
    // After a long press, movement is ignored until the next press.
    if (held_) return;
    if (!dragging_) {
        // Vertical movement counts too, though only the horizontal part is reported: with a drag
        // distance of 10, moving 4 right and 6 down starts a drag whose first step is 4.
        if ((position - start_).manhattanLength() < QApplication::startDragDistance()) return;
        hold_.stop();
        dragging_ = true;
        if (handlers_.dragStart) handlers_.dragStart(start_);
    }
    const double dx = position.x() - last_.x();
    last_ = position;
    if (dx != 0 && handlers_.dragUpdate) handlers_.dragUpdate(dx, position);
}

void PointerGesture::released() {
    // The release after a double click, or after the widget was hidden, ends here without a tap.
    if (!down_) return;
    down_ = false;
    hold_.stop();
    if (dragging_) {
        dragging_ = false;
        if (handlers_.dragEnd) handlers_.dragEnd();
        return;
    }
    if (!held_ && handlers_.tap) handlers_.tap(start_);
}

}  // namespace brivon
