/*
 * Shows as a diamond whether a layer's property is animated and has a keyframe at the current
 * time. The layer, the property and the playback time feed refresh, which derives two flags for
 * the paint and the tooltip. A click toggles the keyframe through the scene notifier; a hold or a
 * right press clears the property's keyframes. These edits do not repaint the diamond themselves:
 * it changes when a new layer, property or time brings another refresh.
 */
#include "KeyframeButton.h"

#include "PressAndHold.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace brivon {

namespace {

constexpr int tapTarget = 24;
constexpr double diamondSize = 16;
constexpr double outlineWidth = 1.6;

}  // namespace

KeyframeButton::KeyframeButton(state::Container& container, QuadMappingPtr layer, AnimProp prop, QWidget* parent)
    : QAbstractButton(parent), container_(container), layer_(std::move(layer)), prop_(std::move(prop)) {
    setFixedSize(tapTarget, tapTarget);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    hold_ = new PressAndHold(this);
    // Releases the pressed look when the hold begins and clears at once, without waiting for the
    // button to come up.
    connect(hold_, &PressAndHold::holdStarted, this, [this] {
        setDown(false);
        clearAnimation();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (layer_) container_.notifier(sceneProvider).toggleKeyframe(layer_->id, prop_);
    });
    // Read before the first refresh, so that the diamond starts at the present time, not at the
    // next playback change.
    time_ = container_.read(playbackProvider).time;
    playbackSubscription_ = container_.listen(playbackProvider, [this](const PlaybackState& playback) {
        // Playback changes that leave the time alone cannot alter the flags.
        if (playback.time == time_) return;
        time_ = playback.time;
        refresh();
    });
    refresh();
}

void KeyframeButton::setLayer(QuadMappingPtr layer) {
    if (layer == layer_) return;
    layer_ = std::move(layer);
    refresh();
}

void KeyframeButton::setProp(AnimProp prop) {
    if (prop == prop_) return;
    prop_ = std::move(prop);
    refresh();
}

QSize KeyframeButton::sizeHint() const {
    return {tapTarget, tapTarget};
}

// Not animated gives an idle outline, animated elsewhere an outline in the animated colour, and a
// keyframe at this time a filled diamond. Without a layer both flags are false.
void KeyframeButton::refresh() {
    const bool animated = layer_ && layer_->isPropAnimated(prop_);
    const bool here = animated && layer_->keyframeAt(prop_, time_).has_value();
    // An empty tooltip means no text has been set yet, so the work is done even if the flags are
    // unchanged.
    if (animated == animated_ && here == here_ && !toolTip().isEmpty()) return;
    animated_ = animated;
    here_ = here;
    retranslate();
    update();
}

void KeyframeButton::retranslate() {
    const auto l10n = LocalizationScope::nearest(this);
    // Without a localization in reach the texts stay as they are; the Show and ParentChange events
    // try again.
    if (!l10n) return;
    const QString tip = here_ ? l10n->keyframeRemove() : animated_ ? l10n->keyframeAddHere() : l10n->keyframeAnimate();
    setToolTip(tip);
    setAccessibleName(tip);
}

void KeyframeButton::clearAnimation() {
    if (layer_ && animated_) container_.notifier(sceneProvider).clearKeyframes(layer_->id, prop_);
}

void KeyframeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = animated_ || here_ ? animatedColor_ : idleColor_;
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        QColor ink = colour;
        ink.setAlphaF(isDown() ? 0.24 : 0.12);
        painter.setBrush(ink);
        painter.drawEllipse(rect());
    }
    const QPointF c = QRectF(rect()).center();
    // Takes off half the outline: 8 - 0.8 = 7.2, so the stroked tips end 8 from the centre and the
    // diamond spans 16.
    const double r = diamondSize / 2 - outlineWidth / 2;
    QPainterPath diamond;
    diamond.moveTo(c.x(), c.y() - r);
    diamond.lineTo(c.x() + r, c.y());
    diamond.lineTo(c.x(), c.y() + r);
    diamond.lineTo(c.x() - r, c.y());
    diamond.closeSubpath();
    painter.setPen(QPen(colour, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(here_ ? QBrush(colour) : Qt::NoBrush);
    painter.drawPath(diamond);
}

void KeyframeButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Handled here because QAbstractButton acts on the left button only.
        clearAnimation();
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void KeyframeButton::mouseReleaseEvent(QMouseEvent* event) {
    // The press that became a hold has done its work.
    if (hold_->held()) {
        // Skipping the base class keeps clicked from firing, or a toggle would follow the
        // clearing.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

bool KeyframeButton::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QAbstractButton::event(event);
}

}  // namespace brivon
