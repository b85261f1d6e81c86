#pragma once

#include "model/Json.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brivon {

// What the layers of a GPU output show while their new pictures load: a layer whose image paint
// is still on its way, or whose video has no picture of the time it was sent to yet (a seek under
// way, a player that opens), keeps the last paint it showed of its own, or shows nothing when it
// has shown none yet. The missing-source grey is thus left for files that cannot be read. A video
// is held as the picture it showed when the wait began, never as what its player shows next (it
// may be sought for its clip's next start meanwhile). A layer that goes on with the same video
// needs no hold: the video keeps its last picture until the sought one is there.
class GlHeldPaints {
public:
    // Whether a layer waits for the picture of that image or video key; the image's may start
    // its load.
    using Waits = std::function<bool(const std::string& key)>;
    // The paint that shows a video paint's picture of now for as long as a wait lasts; null when
    // it has none.
    using Freeze = std::function<Json(const Json& videoPaint)>;

    // Takes the scene of this frame (a new one when `sceneChanged`); true when the scene the
    // engine should draw differs from the last call's. It may be called again within a frame, as
    // the waits change.
    bool update(const Json& scene, bool sceneChanged, const Waits& waitsForImage, const Waits& waitsForVideo,
                const Freeze& freeze);
    // The frame of the last update is drawn: what each layer showed in it is its last paint.
    void drawn();
    // The paints that Freeze made and that held layers still show.
    std::vector<Json> frozen() const;
    // The videos that held layers wait for: the scene the engine draws does not name them.
    const std::set<std::string>& awaitedVideos() const { return awaitedVideos_; }
    // Whether some layer shows another paint than its own.
    bool holding() const { return !holds_.empty(); }
    // `scene` with what the held layers show instead.
    Json apply(Json scene) const;
    // Forgets every layer's paint, as when the pictures are gone.
    void clear();

    // The key of a video paint's player: its path, or an asset video's asset; empty for any other
    // paint.
    static std::string videoKeyOf(const Json& paint);

private:
    // Per layer id, the last paint it showed of its own in a drawn frame (null: none).
    std::map<std::string, Json> shown_;
    // Per layer id of the last update, the paint it shows of its own; held layers have none.
    std::map<std::string, Json> showing_;
    // Per held layer (its index), the paint it shows instead; null: nothing.
    std::vector<std::pair<std::size_t, Json>> holds_;
    // Per layer id held on a video, what Freeze made for it.
    std::map<std::string, Json> frozen_;
    std::set<std::string> awaitedVideos_;
};

}  // namespace brivon
