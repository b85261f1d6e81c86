/*
 * Puts a video or a still paint on a layer at the playhead. Both functions first look the layer up
 * in the scene and return without a change when it is missing or locked. The clip under the
 * playhead then decides the route: an existing clip is updated through the timeline editor, while
 * without one a video gets a new clip and a still becomes the layer's own paint.
 */
#include "FillLayer.h"

#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/TimelineEditor.h"
#include "state/Container.h"

namespace brivon {

namespace {

QuadMappingPtr unlockedLayer(state::Container& container, const QString& layerId) {
    const QuadMappingPtr layer = container.read(sceneProvider)->mappingById(layerId);
    return layer && !layer->locked ? layer : nullptr;
}

}  // namespace

void fillWithVideo(state::Container& container, const QString& layerId, PaintSourcePtr video,
                   std::optional<Duration> mediaDuration, std::optional<QString> name, bool lumaKey) {
    const QuadMappingPtr layer = unlockedLayer(container, layerId);
    if (!layer) return;
    SceneNotifier& scene = container.notifier(sceneProvider);
    TimelineEditor& timeline = *container.read(timelineEditorProvider);
    // From here the picture comes from a clip, so the layer's own paint is emptied whether a clip
    // is replaced or added.
    scene.setPaint(layerId, NonePaint::instance());
    const Duration playhead = container.read(playbackProvider).time;
    if (const ClipPtr clip = layer->clipAt(playhead)) {
        // The trim goes back to zero because an offset into the previous media means nothing in
        // the new one.
        timeline.updateClip(layerId, clip->copyWith({.name = name, .paint = video, .trimStart = Duration(0), .loop = true,
                                                     .mediaDuration = mediaDuration}));
    } else if (const std::optional<QString> added =
                   timeline.addClip(layerId, playhead, {.length = mediaDuration, .mediaDuration = mediaDuration, .paint = video})) {
        // The clip was added without a name or looping, so it is looked up again by its new id to
        // set both.
        if (const std::optional<TimelineEditor::FoundClip> found = timeline.findClip(*added))
            timeline.updateClip(layerId, found->clip->copyWith({.name = name, .loop = true}));
    }
    if (lumaKey) scene.setLumaKey(layerId, true);
}

void fillWithStill(state::Container& container, const QString& layerId, PaintSourcePtr paint,
                   std::optional<QString> name) {
    const QuadMappingPtr layer = unlockedLayer(container, layerId);
    if (!layer) return;
    // Only the name and paint change here; the clip's other settings are passed through copyWith
    // untouched.
    if (const ClipPtr clip = layer->clipAt(container.read(playbackProvider).time)) {
        container.read(timelineEditorProvider)->updateClip(layerId, clip->copyWith({.name = name, .paint = std::move(paint)}));
        return;
    }
    container.notifier(sceneProvider).setPaint(layerId, std::move(paint));
}

}  // namespace brivon
