/*
 * Keeps a copy of one layer's effects, shows them on four tiles, and turns each edit into a
 * changed copy that leaves through a callback. An edit never alters effects_ itself: the owner is
 * expected to apply the change and call show() again, which replaces layerId_ and effects_ and
 * refreshes the tiles. Switches, colours and the shadow's rows send a whole LayerEffects, while
 * stroke width, glow radius and bevel depth send a single property value. Rows fix their layer
 * when an edit is aimed, so a later show() does not redirect it.
 */
#include "EffectsEditor.h"

#include "EffectTile.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace brivon {

namespace {

const QString pixels = QStringLiteral("px");

}  // namespace

// Tiles come before rows because a row is added to its tile, and retranslate() comes last because
// it writes to all of them.
EffectsEditor::EffectsEditor(EffectsChanged onEffects, ValueChanged onValue, KeyframeButtonFactory keyframeButton,
                             QWidget* parent)
    : QWidget(parent), onEffects_(std::move(onEffects)), onValue_(std::move(onValue)), keyframeButton_(std::move(keyframeButton)) {
    // Switching an effect on starts from its defaults; off forgets it.
    stroke_ = new EffectTile(QString(), QStringLiteral("border-outer"), [this](bool on) {
        // Switching off uses the clearStroke flag rather than an empty stroke. The false marks a
        // single change, not part of a drag.
        onEffects_(layerId_, on ? effects_.copyWith({.stroke = StrokeEffect{}}) : effects_.copyWith({.clearStroke = true}), false);
    }, [this](QWidget* view) {
        // Without a stroke there is no colour to open the sheet with.
        if (!effects_.stroke) return;
        pickColour(view, effects_.stroke->argb, [this](quint32 argb) {
            return effects_.copyWith({.stroke = effects_.stroke->copyWith({.argb = argb})});
        });
    }, this);
    shadow_ = new EffectTile(QString(), QStringLiteral("tonality"), [this](bool on) {
        onEffects_(layerId_, on ? effects_.copyWith({.shadow = ShadowEffect{}}) : effects_.copyWith({.clearShadow = true}), false);
    }, [this](QWidget* view) {
        if (!effects_.shadow) return;
        pickColour(view, effects_.shadow->argb, [this](quint32 argb) {
            return effects_.copyWith({.shadow = effects_.shadow->copyWith({.argb = argb})});
        });
    }, this);
    glow_ = new EffectTile(QString(), QStringLiteral("light"), [this](bool on) {
        onEffects_(layerId_, on ? effects_.copyWith({.glow = GlowEffect{}}) : effects_.copyWith({.clearGlow = true}), false);
    }, [this](QWidget* view) {
        if (!effects_.glow) return;
        pickColour(view, effects_.glow->argb, [this](quint32 argb) {
            return effects_.copyWith({.glow = effects_.glow->copyWith({.argb = argb})});
        });
    }, this);
    // The null colour callback leaves this tile without a colour button, so show() passes it no
    // colour either.
    bevel_ = new EffectTile(QString(), QStringLiteral("layers"), [this](bool on) {
        onEffects_(layerId_, on ? effects_.copyWith({.bevel = BevelEffect{}}) : effects_.copyWith({.clearBevel = true}), false);
    }, nullptr, this);

    strokeWidth_ = animatedRow(AnimProp::strokeWidth(), 1, 60);
    stroke_->addRow(strokeWidth_);
    // Each shadow row replaces one number and keeps the others: with an offset of (4, 6), setting
    // X to 10 gives (10, 6).
    shadowX_ = shadowRow(-100, 100, [](const ShadowEffect& s, double x) { return s.copyWith({.offset = QPointF(x, s.offset.y())}); });
    shadowY_ = shadowRow(-100, 100, [](const ShadowEffect& s, double y) { return s.copyWith({.offset = QPointF(s.offset.x(), y)}); });
    shadowBlur_ = shadowRow(0, 100, [](const ShadowEffect& s, double blur) { return s.copyWith({.blur = blur}); });
    for (ValueSlider* row : {shadowX_, shadowY_, shadowBlur_}) shadow_->addRow(row);
    glowRadius_ = animatedRow(AnimProp::glowRadius(), 2, 120);
    glow_->addRow(glowRadius_);
    bevelDepth_ = animatedRow(AnimProp::bevelDepth(), 1, 40);
    bevel_->addRow(bevelDepth_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (EffectTile* tile : {stroke_, shadow_, glow_, bevel_}) column->addWidget(tile);
    retranslate();
}

EffectsEditor::~EffectsEditor() = default;

// A row for a property that can have keyframes. Without a factory the row is built with a null
// diamond.
ValueSlider* EffectsEditor::animatedRow(const AnimProp& prop, double min, double max) {
    QWidget* diamond = keyframeButton_ ? keyframeButton_(prop) : nullptr;
    // The callback is left empty because aimWith() below supplies the receiver together with the
    // layer it is for.
    auto* row = new ValueSlider({.min = min, .max = max, .unit = pixels, .decimals = 0, .inlineLayout = true}, min, {},
                                diamond, this);
    row->aimWith([this, prop] {
        // The id is copied into the inner function when the target is made. Reading layerId_ there
        // instead would send a number begun on one layer to whichever layer is shown when it
        // arrives.
        return ValueSlider::Target{layerId_, [this, prop, id = layerId_](double x) { onValue_(id, prop, x); }};
    });
    return row;
}

// A row for one number of the shadow. It has no diamond, and its values go out as whole effects
// through onEffects_, not through onValue_.
ValueSlider* EffectsEditor::shadowRow(double min, double max, std::function<ShadowEffect(const ShadowEffect&, double)> apply) {
    auto* row = new ValueSlider({.min = min, .max = max, .unit = pixels, .decimals = 0, .inlineLayout = true}, 0, {},
                                nullptr, this);
    row->aimWith([this, apply = std::move(apply)] {
        // The layer's effects as shown now, or as they were when the edit started once another
        // layer is shown.
        return ValueSlider::Target{layerId_, [this, apply, id = layerId_, then = effects_](double x) {
                                       // Say an edit starts on layer A and B is shown before the
                                       // number arrives: the ids differ, so the change is built on
                                       // A's saved effects and sent for A. While A is still shown,
                                       // effects_ is used, so changes made since the edit began
                                       // are kept.
                                       const LayerEffects& effects = id == layerId_ ? effects_ : then;
                                       // A layer whose shadow is off gets nothing, so a late
                                       // number cannot switch the shadow back on. The true marks
                                       // the change as part of a drag.
                                       if (effects.shadow) onEffects_(id, effects.copyWith({.shadow = apply(*effects.shadow, x)}), true);
                                   }};
    });
    return row;
}

// Opens the sheet at the current colour and sends one change if a colour is chosen. The apply
// function is called after the sheet returns, so it starts from effects_ as it is then, not as it
// was on opening.
void EffectsEditor::pickColour(QWidget* view, quint32 initial, const std::function<LayerEffects(quint32)>& apply) {
    // The editor can be destroyed or given another layer while the sheet is open, so both are
    // remembered here. The check on alive must stay first, because layerId_ can only be read while
    // the editor exists.
    const QPointer<EffectsEditor> alive(this);
    const QString layerId = layerId_;
    const std::optional<QRgb> chosen = showColorPickerSheet(view, initial);
    // A colour picked for a layer no longer shown is not applied to the one shown now.
    if (!alive || !chosen || layerId_ != layerId) return;
    onEffects_(layerId_, apply(*chosen), false);
}

// Takes over a layer's state; the only place where layerId_ and effects_ are set. They must change
// together, since the callbacks send one along with the other.
void EffectsEditor::show(const QString& layerId, const LayerEffects& effects, const ValueAt& valueAt) {
    layerId_ = layerId;
    effects_ = effects;
    stroke_->show(effects.stroke.has_value(), effects.stroke ? std::optional<QRgb>(effects.stroke->argb) : std::nullopt);
    shadow_->show(effects.shadow.has_value(), effects.shadow ? std::optional<QRgb>(effects.shadow->argb) : std::nullopt);
    glow_->show(effects.glow.has_value(), effects.glow ? std::optional<QRgb>(effects.glow->argb) : std::nullopt);
    bevel_->show(effects.bevel.has_value(), std::nullopt);
    // The width comes from valueAt, the value at the playhead, while the shadow's numbers below
    // are read straight from the effect. Rows of an effect that is off are skipped and keep their
    // last value.
    if (effects.stroke) strokeWidth_->setValue(valueAt(AnimProp::strokeWidth()));
    if (effects.shadow) {
        shadowX_->setValue(effects.shadow->offset.x());
        shadowY_->setValue(effects.shadow->offset.y());
        shadowBlur_->setValue(effects.shadow->blur);
    }
    if (effects.glow) glowRadius_->setValue(valueAt(AnimProp::glowRadius()));
    if (effects.bevel) bevelDepth_->setValue(valueAt(AnimProp::bevelDepth()));
}

// The event still goes on to QWidget, because retranslating is done in addition to the normal
// handling.
bool EffectsEditor::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QWidget::event(event);
}

// Does nothing while no localization is in reach, as can happen before the widget is placed in a
// tree; event() then tries again.
void EffectsEditor::retranslate() {
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    stroke_->setTitle(l10n->effectStroke(), l10n->colorLabel());
    shadow_->setTitle(l10n->effectShadow(), l10n->colorLabel());
    glow_->setTitle(l10n->effectGlow(), l10n->colorLabel());
    bevel_->setTitle(l10n->effectBevel(), QString());
    strokeWidth_->setLabel(l10n->effectWidth());
    shadowX_->setLabel(l10n->panelAxisX());
    shadowY_->setLabel(l10n->panelAxisY());
    shadowBlur_->setLabel(l10n->effectBlur());
    glowRadius_->setLabel(l10n->effectRadius());
    bevelDepth_->setLabel(l10n->effectDepth());
}

}  // namespace brivon
