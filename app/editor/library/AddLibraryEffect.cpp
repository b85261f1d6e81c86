/*
 * Adds a library effect to the scene, images in one call and videos as a clip that is then
 * adjusted.
 */
#include "AddLibraryEffect.h"

#include "analytics/Analytics.h"
#include "show/SceneNotifier.h"
#include "editor/panels/AddVideoLayer.h"
#include "show/TimelineEditor.h"
#include "l10n/L10n.h"
#include "state/Container.h"

namespace brivon {

void addLibraryEffect(state::Container& container, const LibraryEffect& effect) {
    // Tracked first, so the choice counts even when no clip comes of it.
    container.read(analyticsProvider)->track(QStringLiteral("library.effect"),
                                             {{QStringLiteral("id"), effect.id}, {QStringLiteral("category"), effect.categoryId}});
    const QString name = effect.displayName(*container.read(l10nProvider));
    if (effect.isImage()) {
        container.notifier(sceneProvider).add(effect.paint(), name);
        return;
    }
    const std::optional<QString> clipId = addVideoLayer(container, effect.paint(), effect.duration, name);
    TimelineEditor& timeline = *container.read(timelineEditorProvider);
    // The new clip is looked up by id because the steps below need its layer's id and its current
    // values; without a clip there is nothing to adjust.
    const std::optional<TimelineEditor::FoundClip> added = clipId ? timeline.findClip(*clipId) : std::nullopt;
    if (!added) return;
    if (effect.lumaKey()) container.notifier(sceneProvider).setLumaKey(added->layerId, true);
    // Replaces the clip with a copy in which only the name and looping differ.
    timeline.updateClip(added->layerId, added->clip->copyWith({.name = name, .loop = true}));
}

}  // namespace brivon
