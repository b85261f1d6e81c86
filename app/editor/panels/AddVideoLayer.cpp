/*
 * Turns a video into a layer in two steps: an empty layer is added to the scene, then a clip with
 * the video is put on it at the current playback time. Without a video or a layer id it stops
 * early.
 */
#include "AddVideoLayer.h"

#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/TimelineEditor.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "state/Container.h"

namespace brivon {

std::optional<QString> addVideoLayer(state::Container& container, PaintSourcePtr video,
                                     std::optional<Duration> mediaDuration, std::optional<QString> name) {
    if (!video) return std::nullopt;
    if (!name) {
        const auto l10n = container.read(l10nProvider);
        const int count = static_cast<int>(container.read(sceneProvider)->mappings.size());
        // With three layers in the scene the new one is numbered 4.
        name = l10n->numberedName(video->defaultName(*l10n), count + 1);
    }
    const QString id = container.notifier(sceneProvider).add(NonePaint::instance(), name);
    if (id.isEmpty()) return std::nullopt;
    return container.read(timelineEditorProvider)
        ->addClip(id, container.read(playbackProvider).time, {.mediaDuration = mediaDuration, .paint = std::move(video)});
}

}  // namespace brivon
