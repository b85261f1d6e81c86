/*
 * Recognises a hold by running a single-shot timer alongside the target's mouse events. A left
 * press starts it; moving too far, a release, a hide or a leave stops it, and if it runs out first
 * the press counts as held. Events are only observed, so the target still handles them.
 */
#include "PressAndHold.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace brivon {

namespace {

// A finger or a pointer may wander this far and still hold.
constexpr int slopPixels = 10;

}  // namespace

PressAndHold::PressAndHold(QWidget* target) : QObject(target) {
    timer_.setSingleShot(true);
    timer_.setInterval(holdMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        held_ = true;
        emit holdStarted(start_);
    });
    target->installEventFilter(this);
}

bool PressAndHold::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Reset by the next press rather than by the release, so held() still answers while the
        // target handles that release.
        held_ = false;
        if (press->button() == Qt::LeftButton) {
            start_ = press->position().toPoint();
            timer_.start();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The distance is |dx| + |dy|: a move by 6 and 4 gives 10 and keeps the hold, 6 and 5
        // gives 11 and ends it.
        if (timer_.isActive() && (move->position().toPoint() - start_).manhattanLength() > slopPixels) timer_.stop();
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
    case QEvent::Leave:
        timer_.stop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace brivon
