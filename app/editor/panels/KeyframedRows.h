#pragma once

#include "widgets/ValueSlider.h"
#include "model/AnimProp.h"
#include "model/QuadMapping.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace brivon {

class KeyframeButton;

namespace state {
class Container;
}

// Value rows of animatable properties, each with its keyframe diamond, made for one panel; the
// diamonds follow the layer the panel shows.
class KeyframedRows {
public:
    explicit KeyframedRows(state::Container& container) : container_(container) {}

    // A row whose values go to `onChanged` with the id of the layer shown when each was given (a
    // typed number: when its edit started).
    ValueSlider* make(const AnimProp& prop, ValueSlider::Config config,
                      std::function<void(const QString& layerId, double)> onChanged, QWidget* parent);
    // A diamond alone, for rows built elsewhere.
    KeyframeButton* diamond(const AnimProp& prop, QWidget* parent = nullptr);
    // Every diamond made so far and still shown looks at this layer.
    void follow(const QuadMappingPtr& layer);

private:
    state::Container& container_;
    QuadMappingPtr layer_;
    std::vector<QPointer<KeyframeButton>> diamonds_;
};

}  // namespace brivon
