/*
 * Builds slider rows and keyframe diamonds for one panel and keeps them on the layer last given to
 * follow().
 */
#include "KeyframedRows.h"

#include "widgets/KeyframeButton.h"

#include <algorithm>
#include <utility>

namespace brivon {

ValueSlider* KeyframedRows::make(const AnimProp& prop, ValueSlider::Config config,
                                 std::function<void(const QString&, double)> onChanged, QWidget* parent) {
    auto* row = new ValueSlider(std::move(config), 0, {}, diamond(prop), parent);
    row->aimWith([this, onChanged = std::move(onChanged)] {
        // Looked up when an edit is aimed, not when the row is made, since the row outlives many
        // layers. With no layer, values are dropped.
        const QString id = layer_ ? layer_->id : QString();
        return ValueSlider::Target{id, [id, onChanged](double value) {
                                       if (!id.isEmpty()) onChanged(id, value);
                                   }};
    });
    return row;
}

KeyframeButton* KeyframedRows::diamond(const AnimProp& prop, QWidget* parent) {
    auto* button = new KeyframeButton(container_, layer_, prop, parent);
    diamonds_.emplace_back(button);
    return button;
}

void KeyframedRows::follow(const QuadMappingPtr& layer) {
    // Compares pointers, not ids, so a new object for the same layer still reaches the diamonds.
    if (layer == layer_) return;
    layer_ = layer;
    // Destroyed buttons leave null pointers, which must go before the loop calls setLayer().
    std::erase_if(diamonds_, [](const QPointer<KeyframeButton>& button) { return button.isNull(); });
    for (const QPointer<KeyframeButton>& button : diamonds_) button->setLayer(layer);
}

}  // namespace brivon
