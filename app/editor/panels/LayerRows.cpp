/*
 * Turns a scene's stack into the flat rows of the layers panel, and a row dropped in that list
 * back into a stack order. The scene keeps its mappings bottom first while the rows run top first,
 * so both functions walk the mappings in reverse. Neither changes the scene: the reordering
 * returns ids and folder ids for the caller to apply.
 */
#include "LayerRows.h"

#include <algorithm>
#include <iterator>

namespace brivon {

QString LayerRow::key() const {
    return group ? QStringLiteral("g-") + group->id : layer->id;
}

std::vector<LayerRow> buildLayerRows(const Scene& scene) {
    std::vector<LayerRow> rows;
    std::optional<QString> previousGroup;
    for (auto it = scene.mappings.rbegin(); it != scene.mappings.rend(); ++it) {
        const QuadMappingPtr& layer = *it;
        // A folder id that the scene doesn't know gives null here, and the layer is then listed as
        // a loose row.
        const LayerGroupPtr group = layer->groupId ? scene.groupById(*layer->groupId) : nullptr;
        // A folder row is added where a run begins, judged against the layer just above. With
        // mappings a, b, c from the bottom, b and c in g1, the rows are g1, c, b, a.
        if (group && layer->groupId != previousGroup) rows.push_back({group, nullptr});
        if (!group || !group->collapsed) rows.push_back({nullptr, layer});
        previousGroup = layer->groupId;
    }
    for (const LayerGroupPtr& group : scene.groups) {
        const bool hasLayer = std::any_of(scene.mappings.begin(), scene.mappings.end(),
                                          [&](const QuadMappingPtr& layer) { return layer->groupId == group->id; });
        // Each one goes to the very front, so empty folders appear in the reverse of their order
        // in the scene: g2 then g3 become g3, g2 above the rest.
        if (!hasLayer) rows.insert(rows.begin(), {group, nullptr});
    }
    return rows;
}

std::optional<std::vector<SceneNotifier::StackEntry>> reorderLayerRows(const Scene& scene, const std::vector<LayerRow>& rows,
                                                                       int from, int to) {
    if (from < 0 || from >= static_cast<int>(rows.size())) return std::nullopt;
    std::vector<LayerRow> moved = rows;
    const LayerRow dragged = moved[static_cast<std::size_t>(from)];
    moved.erase(moved.begin() + from);
    // The dragged row is already out, so the last valid target is the end of the shortened list:
    // with four rows, a target of 9 becomes 3. The comparison with the old position has to follow
    // this clamp.
    to = std::clamp(to, 0, static_cast<int>(moved.size()));
    if (to == from) return std::nullopt;
    moved.insert(moved.begin() + to, dragged);

    // Top first while walking.
    std::vector<SceneNotifier::StackEntry> collected;
    LayerGroupPtr current;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        const LayerRow& row = moved[i];
        if (row.isGroup()) {
            current = row.group;
            // Hidden layers have no rows, so they are fetched from the scene, top first like the
            // rest of the walk; otherwise they would be missing from the returned order.
            if (current->collapsed)
                for (auto it = scene.mappings.rbegin(); it != scene.mappings.rend(); ++it)
                    if ((*it)->groupId == current->id) collected.push_back({(*it)->id, (*it)->groupId});
            continue;
        }
        const QuadMapping& layer = *row.layer;
        bool stays = false;
        if (current && i > 0) {
            const LayerRow& above = moved[i - 1];
            const bool aboveInFolder = above.isGroup() ? above.group->id == current->id : above.layer->groupId == current->id;
            const bool isDragged = !dragged.isGroup() && dragged.layer->id == layer.id;
            stays = aboveInFolder && (isDragged || layer.groupId == current->id);
        }
        if (stays) {
            collected.push_back({layer.id, current->id});
        } else {
            collected.push_back({layer.id, std::nullopt});
            current = nullptr;
        }
    }
    std::reverse(collected.begin(), collected.end());
    return collected;
}

}  // namespace brivon
