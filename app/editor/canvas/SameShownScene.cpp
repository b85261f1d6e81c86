#include "SameShownScene.h"

#include "model/SceneJsonWriter.h"

namespace brivon {

namespace {

// Cheap differences first; a layer made again with the same values is compared as written.
bool sameLayer(const QuadMappingPtr& a, const QuadMappingPtr& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->id != b->id || a->opacity != b->opacity || a->visible != b->visible || a->shape != b->shape ||
        a->paint != b->paint)
        return false;
    return toJson(*a) == toJson(*b);
}

}  // namespace

bool sameShownScene(const ScenePtr& a, const ScenePtr& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->transition != b->transition || a->autoGoBeats != b->autoGoBeats) return false;
    // Records other than the layers pass from scene to scene as the same objects.
    if (a->outputs != b->outputs || a->groups != b->groups || a->audioTracks != b->audioTracks ||
        a->markers != b->markers || a->alignments != b->alignments)
        return toJson(*a) == toJson(*b);
    if (a->mappings.size() != b->mappings.size()) return false;
    for (std::size_t i = 0; i < a->mappings.size(); ++i)
        if (!sameLayer(a->mappings[i], b->mappings[i])) return false;
    return true;
}

}  // namespace brivon
