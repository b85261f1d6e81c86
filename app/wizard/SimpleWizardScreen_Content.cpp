/*
 * Puts the user's choice of content on the wizard's layer and starts showing it. An effect, a
 * colour or own media first clears the layer's clips; images and colours then become the layer's
 * paint, while moving content goes through playClip as a looping clip. These paths end in filled,
 * which records the label that canContinue waits for, starts playback and refreshes the page.
 * Dialogs and media reading take time, so the page and layer are checked again after them.
 */
#include "SimpleWizardScreen.h"

#include "WizardPickers.h"
#include "WizardSurface.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "editor/timeline/ClipContentSheet.h"
#include "show/TimelineEditor.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QPointer>

namespace brivon {

void SimpleWizardScreen::clearClips() {
    if (!state_.layerId) return;
    // The loop below walks the clips of the layer read here, without asking the scene again after
    // each removal. A layer that is no longer in the scene leaves nothing to do.
    const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(*state_.layerId);
    if (!layer) return;
    TimelineEditor& timeline = *container_.read(timelineEditorProvider);
    for (const ClipPtr& clip : layer->clips) timeline.removeClip(layer->id, clip->id);
}

void SimpleWizardScreen::showContent() {
    if (container_.read(outputModeProvider) == OutputMode::testPattern)
        container_.notifier(outputModeProvider).set(OutputMode::normal);
    PlaybackNotifier& playback = container_.notifier(playbackProvider);
    // playClip places its clip at time zero, so the playhead goes there to show the new content
    // from its beginning.
    playback.seek(Duration::zero());
    if (!container_.read(playbackProvider).playing) playback.play();
}

void SimpleWizardScreen::filled(std::optional<QString> effectId, const QString& label) {
    // State is written before showContent, because leaving the test pattern notifies the page's
    // mode listener, whose refresh should already find the new label. An effectId of none stands
    // for content outside the library, as with a colour or own media.
    state_.effectId = std::move(effectId);
    state_.contentLabel = label;
    showContent();
    refresh();
}

// The caller must have checked layerId, which is dereferenced here. The layer's own paint is
// emptied first, so an image or colour picked earlier does not remain beside the clip.
void SimpleWizardScreen::playClip(PaintSourcePtr paint, Duration mediaDuration, Duration length, const QString& name) {
    const QString layerId = *state_.layerId;
    container_.notifier(sceneProvider).setPaint(layerId, NonePaint::instance());
    TimelineEditor& timeline = *container_.read(timelineEditorProvider);
    const std::optional<QString> clipId =
        timeline.addClip(layerId, Duration::zero(), {.length = length, .mediaDuration = mediaDuration, .paint = std::move(paint)});
    // Name and looping are set in a second step on the clip just added; if none was added, this is
    // skipped.
    const std::optional<TimelineEditor::FoundClip> added = clipId ? timeline.findClip(*clipId) : std::nullopt;
    if (added) timeline.updateClip(added->layerId, added->clip->copyWith({.name = name, .loop = true}));
}

void SimpleWizardScreen::pickEffect(const LibraryEffect& effect) {
    if (!state_.layerId || !shown()) return;
    clearClips();
    SceneNotifier& scene = container_.notifier(sceneProvider);
    const QString name = effect.displayName(*AppLocalizations::of(this));
    if (effect.isImage()) {
        scene.setPaint(*state_.layerId, effect.paint());
        // Set in both branches, so the luma key of the effect picked before does not carry over to
        // this one.
        scene.setLumaKey(*state_.layerId, false);
    } else {
        playClip(effect.paint(), effect.duration, wizardSurface::effectClipLength(effect.duration), name);
        scene.setLumaKey(*state_.layerId, effect.lumaKey());
    }
    filled(effect.id, name);
}

void SimpleWizardScreen::pickColour() {
    if (!state_.layerId) return;
    const QPointer<SimpleWizardScreen> self(this);
    const std::optional<QRgb> colour = container_.read(wizardPickersProvider).colour(this);
    // The page may be destroyed while the picker is open, so self is tested first; the other
    // conditions read members.
    if (!self || !shown() || !colour || !state_.layerId) return;
    clearClips();
    container_.notifier(sceneProvider).setPaint(*state_.layerId, ColorPaint::make(*colour));
    filled(std::nullopt, AppLocalizations::of(this)->contentSolidColor());
}

void SimpleWizardScreen::pickOwnMedia(bool video) {
    if (!state_.layerId || !container_.read(currentProjectProvider)) return;
    const WizardPickers& pickers = container_.read(wizardPickersProvider);
    const QPointer<SimpleWizardScreen> self(this);
    QFuture<PaintSourcePtr> picked;
    // Catches what the picker throws at once; a failure stored in the future surfaces at
    // done.result() below.
    try {
        picked = video ? pickers.video(container_, this) : pickers.image(container_, this);
    } catch (...) {
        if (!self) return;
        return failed("mídia própria falhou:", std::current_exception());
    }
    // The picker's dialog may have outlived this screen.
    if (!self) return;
    state::whenFinished(picked, this, [this, video](QFuture<PaintSourcePtr> done) {
        PaintSourcePtr paint;
        try {
            paint = done.result();
        } catch (...) {
            return failed("mídia própria falhou:", std::current_exception());
        }
        if (!paint || !shown() || !state_.layerId) return;
        const auto l10n = AppLocalizations::of(this);
        if (!video) {
            clearClips();
            container_.notifier(sceneProvider).setPaint(*state_.layerId, paint);
            return filled(std::nullopt, l10n->wizardMyImage());
        }
        // The length is read before anything is cleared, so the earlier content stays until the
        // video can replace it.
        state::whenFinished(clipMediaDuration(container_, paint), this, [this, paint](QFuture<std::optional<Duration>> length) {
            if (!shown() || !state_.layerId) return;
            std::optional<Duration> read;
            try {
                read = length.result();
            } catch (...) {
                read.reset();
            }
            // A failed read, a missing length and a length of zero or less use the fallback. A
            // video of 12 seconds gets a 12-second clip that loops.
            const Duration duration = read && *read > Duration::zero() ? *read : wizardSurface::unknownVideoLength;
            clearClips();
            const QString name = AppLocalizations::of(this)->wizardMyVideo();
            playClip(paint, duration, duration, name);
            filled(std::nullopt, name);
        });
    });
}

}  // namespace brivon
