/*
 * Decides per frame which layers must keep an earlier paint while their own picture loads. The
 * order is update, apply, drawn: update compares the scene with what was last drawn and lists the
 * holds, apply writes them into a copy of the scene, and drawn records the result as shown. Since
 * update leaves shown_ alone, it can run several times in a frame. Holds refer to layers by index,
 * so apply needs the same scene that update saw.
 */
#include "GlHeldPaints.h"

#include <optional>

namespace brivon {

namespace {

std::optional<std::string> imageKeyOf(const Json& paint) {
    if (!paint.is_object()) return std::nullopt;
    const auto type = paint.find("type");
    const auto path = paint.find("path");
    if (type == paint.end() || *type != "image" || path == paint.end() || !path->is_string()) return std::nullopt;
    return path->get<std::string>();
}

// A layer without a string id is known by its position, such as "#2", so its memory stays with the
// place when layers are reordered.
std::string idOf(const Json& layer, std::size_t index) {
    const auto id = layer.find("id");
    return id != layer.end() && id->is_string() ? id->get<std::string>() : "#" + std::to_string(index);
}

}  // namespace

std::string GlHeldPaints::videoKeyOf(const Json& paint) {
    if (!paint.is_object()) return {};
    const auto type = paint.find("type");
    if (type == paint.end() || (*type != "video" && *type != "asset_video")) return {};
    const auto key = paint.find(*type == "video" ? "path" : "asset");
    return key != paint.end() && key->is_string() ? key->get<std::string>() : std::string();
}

bool GlHeldPaints::update(const Json& scene, bool sceneChanged, const Waits& waitsForImage, const Waits& waitsForVideo,
                          const Freeze& freeze) {
    // Built from scratch, so layers that left the scene drop out, while the old members stay
    // readable for the lookups and the comparison below.
    std::vector<std::pair<std::size_t, Json>> holds;
    std::map<std::string, Json> frozen;
    std::map<std::string, Json> showing;
    std::set<std::string> awaited;
    const auto mappings = scene.is_object() ? scene.find("mappings") : scene.end();
    if (scene.is_object() && mappings != scene.end() && mappings->is_array()) {
        for (std::size_t i = 0; i < mappings->size(); ++i) {
            const Json& layer = (*mappings)[i];
            if (!layer.is_object()) continue;
            const std::string id = idOf(layer, i);
            const auto paint = layer.find("paint");
            const Json own = paint == layer.end() ? Json() : *paint;
            const auto shown = shown_.find(id);
            const std::optional<std::string> image = imageKeyOf(own);
            const std::string video = videoKeyOf(own);
            // An image is asked about on every update, a video only when its paint differs in any
            // field from the one last shown.
            const bool waits = (image && waitsForImage(*image)) ||
                               (!video.empty() && (shown == shown_.end() || shown->second != own) && waitsForVideo(video));
            if (!waits) {
                showing[id] = own;
                continue;
            }
            // The layer's last own paint is carried over, not the frozen one, so drawn does not
            // record a frozen paint as the layer's own.
            showing[id] = shown == shown_.end() ? Json() : shown->second;
            Json held = shown == shown_.end() ? Json() : shown->second;
            if (!videoKeyOf(held).empty()) {
                const auto before = frozen_.find(id);
                // Freeze runs once per wait; later updates reuse its result, even a null one, so
                // the picture stays that of the wait's beginning.
                held = before != frozen_.end() ? before->second : freeze(held);
                frozen[id] = held;
            }
            if (!video.empty()) awaited.insert(video);
            holds.emplace_back(i, std::move(held));
        }
    }
    // Compared before holds_ is replaced. A wait that ends shortens the list, which asks for a
    // redraw even though the scene is the same.
    const bool changed = sceneChanged || holds != holds_;
    showing_ = std::move(showing);
    holds_ = std::move(holds);
    frozen_ = std::move(frozen);
    awaitedVideos_ = std::move(awaited);
    return changed;
}

void GlHeldPaints::drawn() {
    shown_ = showing_;
}

std::vector<Json> GlHeldPaints::frozen() const {
    std::vector<Json> paints;
    for (const auto& [id, paint] : frozen_)
        if (!paint.is_null()) paints.push_back(paint);
    return paints;
}

Json GlHeldPaints::apply(Json scene) const {
    // Leaves a scene without "mappings" as it is, since the lookup below would add the key. A hold
    // exists only if update found that array.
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

// With no last paint left, a layer that has to wait next is hidden until its own picture is there.
void GlHeldPaints::clear() {
    shown_.clear();
    showing_.clear();
    holds_.clear();
    frozen_.clear();
    awaitedVideos_.clear();
}

}  // namespace brivon
