#include "TimelineRow.h"

namespace brivon {

std::vector<TimelineRow> timelineRows(const Scene& scene, const QString& outputId) {
    std::vector<TimelineRow> rows;
    // An output the scene no longer has stands for the first one, as everywhere in the editor.
    const OutputDefPtr output = scene.outputById(outputId);
    const QString edited = output || scene.outputs.empty() ? outputId : scene.outputs.front()->id;
    for (auto layer = scene.mappings.rbegin(); layer != scene.mappings.rend(); ++layer)
        if ((*layer)->outputId == edited) rows.push_back({.layer = *layer});
    for (const AudioTrackPtr& track : scene.audioTracks) rows.push_back({.track = track});
    return rows;
}

}  // namespace brivon
