#pragma once

#include "TransformMode.h"
#include "model/ShapeKind.h"
#include "state/Notifier.h"

#include <optional>

namespace brivon {

// What a vertex or edge drag does; distort at first. Written through selectTransformMode.
extern const state::StateProvider<TransformMode> transformModeProvider;

// The kind of shape the shape tool draws; quad at first. Written by the palette's kind picker.
extern const state::StateProvider<ShapeKind> shapeToolKindProvider;

// The selected layer's focused vertex, for keyboard nudging; none at first. Not bounded here:
// readers ignore an index the layer does not have.
extern const state::StateProvider<std::optional<int>> focusedVertexProvider;

}  // namespace brivon
