/*
 * Defines three independent pieces of canvas state with their starting values, the last one empty
 * until a vertex is focused.
 */
#include "CanvasToolProviders.h"

namespace brivon {

const state::StateProvider<TransformMode> transformModeProvider{"transformMode", TransformMode::distort};
const state::StateProvider<ShapeKind> shapeToolKindProvider{"shapeToolKind", ShapeKind::quad};
const state::StateProvider<std::optional<int>> focusedVertexProvider{"focusedVertex", std::nullopt};

}  // namespace brivon
