#include "AddLibraryEffect.h"

#include "analytics/Analytics.h"
#include "editor/SceneNotifier.h"
#include "editor/SelectionNotifier.h"
#include "editor/panels/AddVideoLayer.h"
#include "editor/timeline/TimelineEditor.h"
#include "l10n/L10n.h"
#include "state/Container.h"

namespace brivon {

void addLibraryEffect(state::Container& container, const LibraryEffect& effect) {
    container.read(analyticsProvider)->track(QStringLiteral("library.effect"),
                                             {{QStringLiteral("id"), effect.id}, {QStringLiteral("category"), effect.categoryId}});
    const QString name = effect.displayName(*container.read(l10nProvider));
    if (effect.isImage()) {
        container.notifier(sceneProvider).add(effect.paint(), name);
        return;
    }
    addVideoLayer(container, effect.paint(), effect.duration, name);
    const std::optional<QString> selected = container.read(selectionProvider);
    const QuadMappingPtr layer = selected ? container.read(sceneProvider)->mappingById(*selected) : nullptr;
    if (!layer || layer->clips.empty()) return;
    if (effect.lumaKey()) container.notifier(sceneProvider).setLumaKey(layer->id, true);
    container.read(timelineEditorProvider)->updateClip(layer->id, layer->clips.back()->copyWith({.name = name, .loop = true}));
}

}  // namespace brivon
