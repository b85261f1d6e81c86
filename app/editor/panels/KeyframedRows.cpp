#include "KeyframedRows.h"

#include "widgets/KeyframeButton.h"

#include <algorithm>
#include <utility>

namespace brivon {

ValueSlider* KeyframedRows::make(const AnimProp& prop, ValueSlider::Config config, std::function<void(double)> onChanged,
                                 QWidget* parent) {
    return new ValueSlider(std::move(config), 0, std::move(onChanged), diamond(prop), parent);
}

KeyframeButton* KeyframedRows::diamond(const AnimProp& prop, QWidget* parent) {
    auto* button = new KeyframeButton(container_, layer_, prop, parent);
    diamonds_.emplace_back(button);
    return button;
}

void KeyframedRows::follow(const QuadMappingPtr& layer) {
    if (layer == layer_) return;
    layer_ = layer;
    std::erase_if(diamonds_, [](const QPointer<KeyframeButton>& button) { return button.isNull(); });
    for (const QPointer<KeyframeButton>& button : diamonds_) button->setLayer(layer);
}

}  // namespace brivon
