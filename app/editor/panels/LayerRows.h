#pragma once

#include "show/SceneNotifier.h"
#include "model/LayerGroup.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"

#include <QString>

#include <optional>
#include <vector>

namespace brivon {

// One row of the layers panel: a folder or a layer, never both.
struct LayerRow {
    LayerGroupPtr group;
    QuadMappingPtr layer;

    bool isGroup() const { return group != nullptr; }
    // A layer by its id; a folder by "g-" and its id, so the two never meet in the list.
    QString key() const;
};

// The rows of the edited output's scene, top of the stack first: each folder's row before its
// run of layers (whose rows a collapsed folder hides), and folders without a layer here on top.
std::vector<LayerRow> buildLayerRows(const Scene& scene);

// The stack order after the row at `from` is dropped at `to` (counted without it), bottom first,
// with the folder each layer then belongs to: a layer joins the folder whose row or member lies
// right above it, and a collapsed folder carries its hidden layers along. None when the row stays
// where it was. Only ids and folder ids leave here, so the scene's current layers are kept.
std::optional<std::vector<SceneNotifier::StackEntry>> reorderLayerRows(const Scene& scene, const std::vector<LayerRow>& rows,
                                                                       int from, int to);

}  // namespace brivon
