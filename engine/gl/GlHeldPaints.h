#pragma once

#include "model/Json.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brivon {

// What the layers of a GPU output show while their new pictures load: a layer whose image paint
// is still on its way keeps the last paint it showed of its own, or shows nothing when it has
// shown none yet. The missing-source grey is thus left for files that cannot be read.
class GlHeldPaints {
public:
    // Whether a layer waits for the picture of that image key; may start its load.
    using Waits = std::function<bool(const std::string& key)>;

    // Takes the scene of this frame (a new one when `sceneChanged`); true when the scene the
    // engine should draw differs from the last call's.
    bool update(const Json& scene, bool sceneChanged, const Waits& waits);
    // Whether some layer shows another paint than its own.
    bool holding() const { return !holds_.empty(); }
    // `scene` with what the held layers show instead.
    Json apply(Json scene) const;
    // Forgets every layer's paint, as when the pictures are gone.
    void clear();

private:
    // Per layer id, the last paint it showed of its own (null: none).
    std::map<std::string, Json> shown_;
    // Per held layer (its index), the paint it shows instead; null: nothing.
    std::vector<std::pair<std::size_t, Json>> holds_;
};

}  // namespace brivon
