/*
 * Turns raw pointer events and native zoom and rotate events into taps, double taps, long presses
 * and scale gestures, a drag being a scale gesture with one pointer. A press starts as a possible
 * tap; movement past the slop, a second pointer or enough time makes it something else. Nothing
 * here fires by itself: time comes from the given clock, and the owner has to call checkTimers
 * when nextDeadline is due.
 */
#include "GestureRecognizer.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivon {

namespace {

double distance(const QPointF& a, const QPointF& b) {
    return QLineF(a, b).length();
}

}  // namespace

GestureRecognizer::GestureRecognizer(Clock clock, Handlers handlers)
    : clock_(std::move(clock)), handlers_(std::move(handlers)) {}

void GestureRecognizer::setDoubleTapEnabled(bool enabled) {
    if (doubleTapEnabled_ == enabled) return;
    doubleTapEnabled_ = enabled;
    // A tap held back for a second one is told now rather than lost.
    if (!enabled) flushPendingTap();
}

void GestureRecognizer::pointerDown(int id, const QPointF& local, Device device) {
    if (native_) return;
    const qint64 now = clock_();
    pointers_[id] = Pointer{local, local, device};
    // A further pointer rules out a tap or long press. A running gesture is ended and started
    // again so that its spread and angle are measured with the new pointer included.
    if (pointers_.size() > 1) {
        press_.reset();
        flushPendingTap();
        if (scaling_) endScale();
        startScale();
        return;
    }
    if (doubleTapEnabled_ && pendingTap_ && now - pendingTap_->time <= doubleTapMs &&
        distance(local, pendingTap_->at) <= doubleTapSlop) {
        pendingTap_.reset();
        // The second press of a double tap has already been told, so it gives no tap or long press
        // later, but it can still turn into a drag.
        press_ = Press{id, local, now, false, true};
        if (handlers_.doubleTapDown) handlers_.doubleTapDown(local);
        return;
    }
    // The earlier tap was too old or too far away to pair with this press, so it is told first to
    // keep the order.
    flushPendingTap();
    press_ = Press{id, local, now};
}

void GestureRecognizer::pointerMove(int id, const QPointF& local) {
    const auto found = pointers_.find(id);
    if (found == pointers_.end()) return;
    found->second.current = local;
    if (scaling_) {
        updateScale();
        return;
    }
    // After a long press the same pointer no longer starts a drag.
    if (!press_ || press_->id != id || press_->longPressed) return;
    const double slop = found->second.device == Device::touch ? touchSlop : mouseSlop;
    if (distance(local, press_->at) <= slop) return;
    const QPointF start = press_->at;
    press_.reset();
    // The gesture starts where the press was, not where the slop was passed, so the distance
    // covered meanwhile is not lost.
    startScale(start);
    updateScale();
}

void GestureRecognizer::pointerUp(int id, const QPointF& local) {
    const auto found = pointers_.find(id);
    if (found == pointers_.end()) return;
    found->second.current = local;
    if (scaling_) {
        endScale();
        pointers_.erase(found);
        press_.reset();
        // The pointers still down go on as a new gesture with fresh baselines, without having to
        // pass the slop again.
        if (!pointers_.empty()) startScale();
        return;
    }
    pointers_.erase(found);
    if (!press_ || press_->id != id) return;
    const Press press = *press_;
    press_.reset();
    if (press.longPressed || press.secondOfDouble) return;
    // While double taps are enabled a tap waits, and is told by checkTimers or by the next event
    // that rules out a second one.
    if (doubleTapEnabled_)
        pendingTap_ = PendingTap{local, clock_()};
    else if (handlers_.tapUp)
        handlers_.tapUp(local);
}

void GestureRecognizer::secondaryDown(const QPointF& local, const QPointF& global) {
    flushPendingTap();
    if (handlers_.secondaryTapDown) handlers_.secondaryTapDown(local, global);
}

void GestureRecognizer::cancel() {
    // A running gesture is still told its end, whereas a waiting tap is dropped without being
    // told.
    if (scaling_) endScale();
    pointers_.clear();
    press_.reset();
    pendingTap_.reset();
    native_ = false;
}

void GestureRecognizer::nativeBegin(const QPointF& local) {
    if (scaling_) endScale();
    press_.reset();
    native_ = true;
    nativeScale_ = 1;
    nativeRotation_ = 0;
    scaling_ = true;
    // Native gestures report two pointers, so handlers can treat them like a two-finger gesture.
    if (handlers_.scaleStart) handlers_.scaleStart(local, 2);
}

void GestureRecognizer::nativeZoom(const QPointF& local, double delta) {
    if (!native_) nativeBegin(local);
    // Steps multiply up to a total since the beginning: two deltas of 0.1 give 1.21.
    nativeScale_ *= 1 + delta;
    if (handlers_.scaleUpdate) handlers_.scaleUpdate({local, nativeScale_, nativeRotation_, 2});
}

void GestureRecognizer::nativeRotate(const QPointF& local, double clockwiseRadians) {
    if (!native_) nativeBegin(local);
    nativeRotation_ += clockwiseRadians;
    if (handlers_.scaleUpdate) handlers_.scaleUpdate({local, nativeScale_, nativeRotation_, 2});
}

void GestureRecognizer::nativeEnd() {
    if (!native_) return;
    native_ = false;
    endScale();
}

// Gives the earliest time at which checkTimers has something to do, or none when no tap waits and
// no press can become long.
std::optional<qint64> GestureRecognizer::nextDeadline() const {
    std::optional<qint64> next;
    if (pendingTap_) next = pendingTap_->time + doubleTapMs;
    if (press_ && !press_->longPressed && !press_->secondOfDouble && !scaling_) {
        const qint64 longPress = press_->time + longPressMs;
        next = next ? std::min(*next, longPress) : longPress;
    }
    return next;
}

void GestureRecognizer::checkTimers() {
    const qint64 now = clock_();
    if (pendingTap_ && now - pendingTap_->time >= doubleTapMs) flushPendingTap();
    if (press_ && !press_->longPressed && !press_->secondOfDouble && !scaling_ && now - press_->time >= longPressMs) {
        // The press is kept but marked, so the long press is told once and the release gives no
        // tap.
        press_->longPressed = true;
        if (handlers_.longPressStart) handlers_.longPressStart(press_->at);
    }
}

void GestureRecognizer::startScale(std::optional<QPointF> at) {
    scaling_ = true;
    const QPointF centre = focal();
    startSpread_ = spread(centre);
    startAngle_ = angle();
    if (handlers_.scaleStart) handlers_.scaleStart(at.value_or(centre), static_cast<int>(pointers_.size()));
}

void GestureRecognizer::updateScale() {
    const QPointF centre = focal();
    ScaleUpdate update{centre, 1, 0, static_cast<int>(pointers_.size())};
    if (pointers_.size() > 1) {
        // With all pointers on one spot at the start the spread is 0, and the scale stays 1
        // instead of dividing by it.
        if (startSpread_ > 0) update.scale = spread(centre) / startSpread_;
        // Brings the difference within half a turn: from 3.1 to -3.1 it is -6.2, which becomes
        // about 0.083.
        update.rotation = std::remainder(angle() - startAngle_, 2 * std::numbers::pi);
    }
    if (handlers_.scaleUpdate) handlers_.scaleUpdate(update);
}

void GestureRecognizer::endScale() {
    scaling_ = false;
    if (handlers_.scaleEnd) handlers_.scaleEnd();
}

void GestureRecognizer::flushPendingTap() {
    if (!pendingTap_) return;
    const QPointF at = pendingTap_->at;
    pendingTap_.reset();
    if (handlers_.tapUp) handlers_.tapUp(at);
}

QPointF GestureRecognizer::focal() const {
    QPointF sum;
    for (const auto& [id, pointer] : pointers_) sum += pointer.current;
    return pointers_.empty() ? sum : sum / static_cast<double>(pointers_.size());
}

double GestureRecognizer::spread(const QPointF& centre) const {
    double sum = 0;
    for (const auto& [id, pointer] : pointers_) sum += distance(pointer.current, centre);
    return pointers_.empty() ? 0 : sum / static_cast<double>(pointers_.size());
}

// Uses only the first two pointers in the map's order, so further fingers affect the centre and
// spread but not the rotation.
double GestureRecognizer::angle() const {
    if (pointers_.size() < 2) return 0;
    const QPointF a = pointers_.begin()->second.current;
    const QPointF b = std::next(pointers_.begin())->second.current;
    return std::atan2(b.y() - a.y(), b.x() - a.x());
}

}  // namespace brivon
