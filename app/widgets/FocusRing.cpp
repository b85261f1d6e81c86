/*
 * Draws the ring as a child of the layer, placed over a followed control. Following a control
 * filters the events of it and its ancestors below the layer, and each move, resize, show or hide
 * among them recomputes the ring's place.
 */
#include "FocusRing.h"

#include <QEvent>
#include <QPainter>

namespace brivon {

namespace {

constexpr int ringGap = 1;
constexpr double ringRadius = 8;

}  // namespace

FocusRing::FocusRing(QWidget* layer) : QWidget(layer) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::follow(QWidget* target) {
    if (target == target_) return;
    watch(false);
    target_ = target;
    // A target outside the layer counts as none, since mapTo needs the layer to be its ancestor.
    if (!target_ || !parentWidget()->isAncestorOf(target_)) {
        target_ = nullptr;
        hide();
        return;
    }
    watch(true);
    place();
}

void FocusRing::watch(bool on) {
    if (!on) {
        // Widgets destroyed meanwhile have become null and are skipped.
        for (const QPointer<QWidget>& widget : watched_)
            if (widget) widget->removeEventFilter(this);
        watched_.clear();
        return;
    }
    for (QWidget* widget = target_; widget && widget != parentWidget(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
}

void FocusRing::place() {
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    const int margin = width + ringGap;
    // The margin is 2 + 1 = 3, so a 24 by 24 control gets a 30 by 30 ring.
    setGeometry(QRect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size()).adjusted(-margin, -margin, margin, margin));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour_, width));
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width inward, so the stroke is not clipped at the widget's edge.
    const double half = width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), ringRadius, ringRadius);
}

}  // namespace brivon
