#include "GlHeldPaints.h"

#include <optional>
#include <set>

namespace brivon {

namespace {

std::optional<std::string> imageKeyOf(const Json& paint) {
    if (!paint.is_object()) return std::nullopt;
    const auto type = paint.find("type");
    const auto path = paint.find("path");
    if (type == paint.end() || *type != "image" || path == paint.end() || !path->is_string()) return std::nullopt;
    return path->get<std::string>();
}

bool isVideoPaint(const Json& paint) {
    if (!paint.is_object()) return false;
    const auto type = paint.find("type");
    return type != paint.end() && (*type == "video" || *type == "asset_video");
}

std::string idOf(const Json& layer, std::size_t index) {
    const auto id = layer.find("id");
    return id != layer.end() && id->is_string() ? id->get<std::string>() : "#" + std::to_string(index);
}

}  // namespace

bool GlHeldPaints::update(const Json& scene, bool sceneChanged, const Waits& waits, const Freeze& freeze) {
    std::vector<std::pair<std::size_t, Json>> holds;
    std::map<std::string, Json> frozen;
    std::set<std::string> ids;
    const auto mappings = scene.is_object() ? scene.find("mappings") : scene.end();
    if (scene.is_object() && mappings != scene.end() && mappings->is_array()) {
        for (std::size_t i = 0; i < mappings->size(); ++i) {
            const Json& layer = (*mappings)[i];
            if (!layer.is_object()) continue;
            const std::string id = idOf(layer, i);
            ids.insert(id);
            const auto paint = layer.find("paint");
            const Json own = paint == layer.end() ? Json() : *paint;
            if (const std::optional<std::string> key = imageKeyOf(own); key && waits(*key)) {
                const auto shown = shown_.find(id);
                Json held = shown == shown_.end() ? Json() : shown->second;
                if (isVideoPaint(held)) {
                    const auto before = frozen_.find(id);
                    held = before != frozen_.end() ? before->second : freeze(held);
                    frozen[id] = held;
                }
                holds.emplace_back(i, std::move(held));
            } else {
                shown_[id] = own;
            }
        }
    }
    std::erase_if(shown_, [&ids](const auto& entry) { return !ids.contains(entry.first); });
    const bool changed = sceneChanged || holds != holds_;
    holds_ = std::move(holds);
    frozen_ = std::move(frozen);
    return changed;
}

std::vector<Json> GlHeldPaints::frozen() const {
    std::vector<Json> paints;
    for (const auto& [id, paint] : frozen_)
        if (!paint.is_null()) paints.push_back(paint);
    return paints;
}

Json GlHeldPaints::apply(Json scene) const {
    if (holds_.empty()) return scene;
    Json& mappings = scene["mappings"];
    for (const auto& [index, paint] : holds_) {
        Json& layer = mappings[index];
        if (paint.is_null())
            layer["visible"] = false;
        else
            layer["paint"] = paint;
    }
    return scene;
}

void GlHeldPaints::clear() {
    shown_.clear();
    holds_.clear();
    frozen_.clear();
}

}  // namespace brivon
