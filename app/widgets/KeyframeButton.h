#pragma once

#include "model/AnimProp.h"
#include "model/Duration.h"
#include "model/QuadMapping.h"
#include "state/Subscription.h"

#include <QAbstractButton>
#include <QColor>

namespace brivon {

class PressAndHold;

namespace state {
class Container;
}

// The diamond before an animatable property's row: amber while the property has keyframes,
// filled while one lies at the playhead. A click adds or removes the keyframe at the playhead; a
// long press or a right click, offered while animated, drops the property's animation and keeps
// its value at the playhead. It follows the playhead time only, never the transport flags.
class KeyframeButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor animatedColor MEMBER animatedColor_)
    Q_PROPERTY(QColor idleColor MEMBER idleColor_)

public:
    static constexpr QRgb amber = 0xFFF2C14E;
    static constexpr QRgb grey = 0xFF686871;

    KeyframeButton(state::Container& container, QuadMappingPtr layer, AnimProp prop, QWidget* parent = nullptr);

    // The layer as the panel now sees it.
    void setLayer(QuadMappingPtr layer);
    // Another property of the layer, for rows that show one property after another.
    void setProp(AnimProp prop);
    const AnimProp& prop() const { return prop_; }

    bool animated() const { return animated_; }
    // A keyframe of the property lies at the playhead.
    bool here() const { return here_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void clearAnimation();

    state::Container& container_;
    QuadMappingPtr layer_;
    AnimProp prop_;
    Duration time_{0};
    bool animated_ = false;
    bool here_ = false;
    PressAndHold* hold_;
    QColor animatedColor_ = QColor::fromRgba(amber);
    QColor idleColor_ = QColor::fromRgba(grey);
    state::Subscription playbackSubscription_;
};

}  // namespace brivon
