// The stack order and layer group operations of the scene controller.
#include "SceneNotifier.h"

#include "l10n/AppLocalizations.h"
#include "model/Finite.h"

#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace brivon {

namespace {

// Returns the same record when membership does not change. Leaving a group needs the separate
// clearGroup flag, because an empty groupId alone does not tell copyWith to remove the value.
QuadMappingPtr withGroup(const QuadMappingPtr& layer, const std::optional<QString>& groupId) {
    if (layer->groupId == groupId) return layer;
    return layer->copyWith({.groupId = groupId, .clearGroup = !groupId});
}

}  // namespace

// Rebuilds the stack from the given order and membership. Layers the list does not mention come
// first, in their present order, followed by the listed ones with each group drawn together.
void SceneNotifier::applyStackOrder(const std::vector<StackEntry>& order) {
    const ScenePtr scene = state();
    // Only ids and membership come from the caller: the records are the scene's, so a stale list
    // can neither undo a concurrent edit nor bring back a removed layer.
    std::unordered_set<const QuadMapping*> taken;
    std::vector<QuadMappingPtr> listed;
    for (const StackEntry& entry : order) {
        const QuadMappingPtr layer = scene->mappingById(entry.layerId);
        // Unknown ids are skipped, and for a layer listed twice the first entry wins. The set
        // holds the scene's own records, not the regrouped copies, so that the loop over the
        // scene's mappings below can recognise them.
        if (!layer || !taken.insert(layer.get()).second) continue;
        listed.push_back(withGroup(layer, entry.groupId));
    }

    std::vector<QuadMappingPtr> layers;
    layers.reserve(scene->mappings.size());
    for (const QuadMappingPtr& layer : scene->mappings)
        if (!taken.contains(layer.get())) layers.push_back(layer);
    // Each group's members together at its first member's place, in the given order.
    QSet<QString> placedGroups;
    // With a and c in one group, the order a, b, c, d becomes a, c, b, d.
    for (const QuadMappingPtr& layer : listed) {
        if (!layer->groupId) {
            layers.push_back(layer);
            continue;
        }
        if (placedGroups.contains(*layer->groupId)) continue;
        placedGroups.insert(*layer->groupId);
        // This copies the current layer too, along with the members further down the list.
        std::copy_if(listed.begin(), listed.end(), std::back_inserter(layers),
                     [&](const QuadMappingPtr& member) { return member->groupId == layer->groupId; });
    }
    set(scene->copyWith({.mappings = std::move(layers)}));
}

// Takes the layer out of the stack and puts it back directly behind the group's last member. With
// no group given, or a group without other members, it goes to the end.
void SceneNotifier::moveToGroup(const QString& layerId, const std::optional<QString>& groupId) {
    std::vector<QuadMappingPtr> layers = state()->mappings;
    const auto it = std::find_if(layers.begin(), layers.end(), [&](const QuadMappingPtr& l) { return l->id == layerId; });
    if (it == layers.end()) return;
    // Held in a variable of its own, since erasing invalidates the iterator. The end position
    // below is likewise taken only after the erase.
    const QuadMappingPtr moved = withGroup(*it, groupId);
    layers.erase(it);
    auto place = layers.end();
    if (groupId) {
        const auto last = std::find_if(layers.rbegin(), layers.rend(), [&](const QuadMappingPtr& l) { return l->groupId == groupId; });
        // The base of a reverse iterator points one past the element found, which is just where an
        // insert lands behind it. In a(g), b, c(g), d the layer goes between c and d.
        if (last != layers.rend()) place = last.base();
    }
    layers.insert(place, moved);
    set(state()->copyWith({.mappings = std::move(layers)}));
}

// The group record is set first, then the layers join one by one. The first goes to the end of the
// stack and each later one behind it, so the members finish in the order given. Unknown layer ids
// are ignored by moveToGroup.
QString SceneNotifier::createGroup(const std::vector<QString>& layerIds) {
    const QString id = newGroupId();
    std::vector<LayerGroupPtr> groups = state()->groups;
    groups.push_back(LayerGroup::make({.id = id, .name = l10n().defaultGroupName(static_cast<int>(groups.size()) + 1)}));
    set(state()->copyWith({.groups = std::move(groups)}));
    for (const QString& layerId : layerIds) moveToGroup(layerId, id);
    return id;
}

// Drops the group but keeps its layers at their places in the stack. Both lists change in one set
// call, so no state in between has layers naming a missing group.
void SceneNotifier::ungroup(const QString& groupId) {
    std::vector<LayerGroupPtr> groups = state()->groups;
    std::erase_if(groups, [&](const LayerGroupPtr& g) { return g->id == groupId; });
    std::vector<QuadMappingPtr> layers = state()->mappings;
    for (QuadMappingPtr& layer : layers)
        if (layer->groupId == groupId) layer = withGroup(layer, std::nullopt);
    set(state()->copyWith({.mappings = std::move(layers), .groups = std::move(groups)}));
}

// Unlike ungroup, this removes the member layers as well.
void SceneNotifier::deleteGroup(const QString& groupId) {
    const ScenePtr before = state();
    std::vector<LayerGroupPtr> groups = before->groups;
    std::erase_if(groups, [&](const LayerGroupPtr& g) { return g->id == groupId; });
    std::vector<QuadMappingPtr> layers = before->mappings;
    std::erase_if(layers, [&](const QuadMappingPtr& l) { return l->groupId == groupId; });
    set(before->copyWith({.mappings = std::move(layers), .groups = std::move(groups)}));
    // Runs after the new scene is set and gets the former one, so that the two can be compared.
    dropRemovedSelection(*before);
}

void SceneNotifier::renameGroup(const QString& groupId, const QString& name) {
    const LayerGroupPtr group = state()->groupById(groupId);
    const QString trimmed = name.trimmed();
    // A blank name is ignored and the group keeps its old one.
    if (group && !trimmed.isEmpty()) updateGroup(group->copyWith({.name = trimmed}));
}

// The shared end of the group setters: swaps in the record with the same id, keeping its position
// in the list. An id that matches nothing replaces nothing.
void SceneNotifier::updateGroup(LayerGroupPtr group, std::optional<QString> key) {
    if (!group || !isFinite(*group)) return;
    std::vector<LayerGroupPtr> groups = state()->groups;
    std::replace_if(groups.begin(), groups.end(), [&](const LayerGroupPtr& g) { return g->id == group->id; }, group);
    set(state()->copyWith({.groups = std::move(groups)}), key);
}

void SceneNotifier::setGroupVisible(const QString& groupId, bool visible) {
    // Only the group's flag changes; the visible flags of its layers keep their values.
    if (const LayerGroupPtr group = state()->groupById(groupId)) updateGroup(group->copyWith({.visible = visible}));
}

void SceneNotifier::toggleGroupCollapsed(const QString& groupId) {
    if (const LayerGroupPtr group = state()->groupById(groupId)) updateGroup(group->copyWith({.collapsed = !group->collapsed}));
}

void SceneNotifier::setGroupOpacity(const QString& groupId, double opacity) {
    const LayerGroupPtr group = state()->groupById(groupId);
    if (!group || !isFinite(opacity)) return;
    // The key holds the group's id, so changes to two groups' opacity never share one.
    updateGroup(group->copyWith({.opacity = std::clamp(opacity, 0.0, 1.0)}), QStringLiteral("group-opacity:") + groupId);
}

}  // namespace brivon
