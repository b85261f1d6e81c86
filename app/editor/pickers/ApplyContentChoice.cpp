/*
 * Routes a picked effect or paint to the matching scene edit. Two questions decide the route:
 * whether a layer to fill was given, and whether the content is a still or a video. Videos need
 * their own calls because they carry a duration.
 */
#include "ApplyContentChoice.h"

#include "FillLayer.h"
#include "show/SceneNotifier.h"
#include "editor/library/AddLibraryEffect.h"
#include "editor/panels/AddVideoLayer.h"
#include "l10n/L10n.h"
#include "state/Container.h"

namespace brivon {

namespace {

void applyEffect(state::Container& container, const LibraryEffect& effect, const std::optional<QString>& fillId) {
    if (!fillId) {
        addLibraryEffect(container, effect);
        return;
    }
    // Only a fill needs the localised name here; addLibraryEffect() gets the effect itself.
    const QString name = effect.displayName(*container.read(l10nProvider));
    if (effect.isImage())
        fillWithStill(container, *fillId, effect.paint(), name);
    else
        fillWithVideo(container, *fillId, effect.paint(), effect.duration, name, effect.lumaKey());
}

// The paint must not be null; applyContentChoice() checks that. A new still layer is added without
// the choice's name.
void applyPaint(state::Container& container, const PaintChoice& choice, const std::optional<QString>& fillId) {
    const bool video = choice.paint->kind() == PaintKind::video;
    if (fillId && video)
        fillWithVideo(container, *fillId, choice.paint, choice.mediaDuration, choice.name);
    else if (fillId)
        fillWithStill(container, *fillId, choice.paint, choice.name);
    else if (video)
        addVideoLayer(container, choice.paint, choice.mediaDuration, choice.name);
    else
        container.notifier(sceneProvider).add(choice.paint);
}

}  // namespace

// A choice holding a null effect or paint changes nothing.
void applyContentChoice(state::Container& container, const ContentChoice& choice, const std::optional<QString>& fillId) {
    if (const auto* effect = std::get_if<EffectChoice>(&choice)) {
        if (effect->effect) applyEffect(container, *effect->effect, fillId);
        return;
    }
    const PaintChoice& paint = std::get<PaintChoice>(choice);
    if (paint.paint) applyPaint(container, paint, fillId);
}

}  // namespace brivon
