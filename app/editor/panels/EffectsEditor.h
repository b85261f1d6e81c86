#pragma once

#include "model/AnimProp.h"
#include "model/LayerEffects.h"
#include "state/Subscription.h"

#include <QWidget>

#include <functional>

namespace brivon {

class EffectTile;
class ValueSlider;

// The effects section of a layer: stroke, shadow, glow and bevel, each switched on with its
// defaults and off again, its colour picked on the colour sheet and its sizes set on value rows.
// It holds no scene access: effects leave through one callback (marked as a drag for the shadow's
// rows, so a drag is one undo step) and animated values through another. Shown values update in
// place.
class EffectsEditor : public QWidget {
    Q_OBJECT

public:
    // Each for the layer it was given for: a number typed into a row goes to the layer shown when
    // its edit started.
    using EffectsChanged = std::function<void(const QString& layerId, const LayerEffects& effects, bool drag)>;
    // An animatable property's value at the playhead.
    using ValueAt = std::function<double(const AnimProp& prop)>;
    using ValueChanged = std::function<void(const QString& layerId, const AnimProp& prop, double value)>;
    // The keyframe diamond of a property; none for no diamond.
    using KeyframeButtonFactory = std::function<QWidget*(const AnimProp& prop)>;

    EffectsEditor(EffectsChanged onEffects, ValueChanged onValue, KeyframeButtonFactory keyframeButton,
                  QWidget* parent = nullptr);
    ~EffectsEditor() override;

    void show(const QString& layerId, const LayerEffects& effects, const ValueAt& valueAt);

    EffectTile* strokeTile() const { return stroke_; }
    EffectTile* shadowTile() const { return shadow_; }
    EffectTile* glowTile() const { return glow_; }
    EffectTile* bevelTile() const { return bevel_; }
    ValueSlider* strokeWidth() const { return strokeWidth_; }
    ValueSlider* shadowX() const { return shadowX_; }
    ValueSlider* shadowY() const { return shadowY_; }
    ValueSlider* shadowBlur() const { return shadowBlur_; }
    ValueSlider* glowRadius() const { return glowRadius_; }
    ValueSlider* bevelDepth() const { return bevelDepth_; }

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();
    void pickColour(QWidget* view, quint32 initial, const std::function<LayerEffects(quint32)>& apply);
    ValueSlider* animatedRow(const AnimProp& prop, double min, double max);
    ValueSlider* shadowRow(double min, double max, std::function<ShadowEffect(const ShadowEffect&, double)> apply);

    // What is shown; also what a change other than a typed number applies to.
    QString layerId_;
    LayerEffects effects_;
    EffectsChanged onEffects_;
    ValueChanged onValue_;
    KeyframeButtonFactory keyframeButton_;
    EffectTile* stroke_;
    EffectTile* shadow_;
    EffectTile* glow_;
    EffectTile* bevel_;
    ValueSlider* strokeWidth_;
    ValueSlider* shadowX_;
    ValueSlider* shadowY_;
    ValueSlider* shadowBlur_;
    ValueSlider* glowRadius_;
    ValueSlider* bevelDepth_;
};

}  // namespace brivon
