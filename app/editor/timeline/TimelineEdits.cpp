/*
 * Runs the dialogs that edit timeline items and writes their results back to the show. The clip,
 * marker and track edits share one pattern: find the target by id, return if it is missing, wait
 * for the dialog, then find the target again before changing it. The second lookup matters because
 * the scene can change during the wait, and writing back the object found earlier would undo that
 * change. Most changes go through the timeline editor; keyframe changes and the removal of a layer
 * go to the scene notifier.
 */
#include "TimelineEdits.h"

#include "AudioClipDialog.h"
#include "AudioTrackDialog.h"
#include "ClipContentSheet.h"
#include "ClipDialog.h"
#include "KeyframeMenu.h"
#include "MarkerDialog.h"
#include "show/TimelineEditor.h"
#include "show/SceneNotifier.h"
#include "widgets/ActionSheet.h"
#include "editor/panels/LiveInputDialog.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"

#include <algorithm>

namespace brivon::timelineEdits {

namespace {

// Reads the provider at each call, so no reference to the editor is held while a dialog waits. The
// provider's pointer must not be null.
TimelineEditor& editor(state::Container& container) {
    return *container.read(timelineEditorProvider);
}

// Returns the track's own pointer to the clip, or null when the id is not among its clips.
// editAudioClip relies on getting that same pointer to find the list entry it replaces.
AudioClipPtr audioClipOf(const AudioTrack& track, const QString& clipId) {
    const auto found = std::find_if(track.clips.begin(), track.clips.end(), [&](const AudioClipPtr& c) { return c->id == clipId; });
    return found == track.clips.end() ? nullptr : *found;
}

}  // namespace

void editClip(QWidget* view, state::Container& container, const QString& layerId, const QString& clipId) {
    const std::optional<TimelineEditor::FoundClip> found = editor(container).findClip(clipId);
    // A clip that now sits on another layer counts as not found, since the caller's row is out of
    // date.
    if (!found || found->layerId != layerId) return;
    // The dialog may push the start up to a minute past the present end: with a show of 30 s the
    // limit is 90 s.
    const Duration startLimit = container.read(sceneProvider)->timelineLength() + std::chrono::seconds(60);
    ModalDialog<ClipDialog> dialog(new ClipDialog(*found->clip, startLimit, DialogHome::of(view)));
    // The picker works on the dialog while it is still open. It holds the container by reference,
    // so the container must outlive the dialog.
    dialog->setContentPicker([&container](ClipDialog& open) { pickClipContent(open, container); });
    if (dialog.accepted()) {
        // From here on the layer id comes from this new lookup, so a clip that changed layers
        // during the wait is still edited where it is now.
        const std::optional<TimelineEditor::FoundClip> current = editor(container).findClip(clipId);
        if (current && dialog->choice() == EditChoice::remove) {
            editor(container).removeClip(current->layerId, clipId);
        } else if (current && dialog->choice() == EditChoice::save && dialog->touched()) {
            // Without the touched() test, a Save with nothing changed would still send an update.
            editor(container).updateClip(current->layerId, dialog->applyTo(*current->clip));
        }
    }
}

void editAudioClip(QWidget* view, state::Container& container, const QString& trackId, const QString& clipId) {
    const AudioTrackPtr track = container.read(sceneProvider)->audioTrackById(trackId);
    const AudioClipPtr clip = track ? audioClipOf(*track, clipId) : nullptr;
    if (!clip) return;
    ModalDialog<AudioClipDialog> dialog(new AudioClipDialog(*clip, DialogHome::of(view)));
    if (dialog.accepted()) {
        const AudioTrackPtr now = container.read(sceneProvider)->audioTrackById(trackId);
        const AudioClipPtr current = now ? audioClipOf(*now, clipId) : nullptr;
        if (current && dialog->choice() == EditChoice::remove) {
            editor(container).removeAudioClip(trackId, clipId);
        } else if (current && dialog->choice() == EditChoice::save && dialog->touched()) {
            // The clips have no update call of their own here: the list is copied, the one entry
            // swapped in place so that the order stays, and the track updated with the new list.
            // The swap compares pointers, so `current` has to come from `now`; the pointer from
            // the first lookup might match no entry.
            std::vector<AudioClipPtr> clips = now->clips;
            std::replace(clips.begin(), clips.end(), current, dialog->applyTo(*current));
            editor(container).updateAudioTrack(now->copyWith({.clips = std::move(clips)}));
        }
    }
}

void editMarker(QWidget* view, state::Container& container, const QString& markerId) {
    // Used before and after the dialog; it reads the scene anew at each call, so the second result
    // reflects changes made during the wait.
    const auto markerOf = [&container, &markerId]() -> MarkerPtr {
        for (const MarkerPtr& marker : container.read(sceneProvider)->markers)
            if (marker->id == markerId) return marker;
        return nullptr;
    };
    const MarkerPtr marker = markerOf();
    if (!marker) return;
    ModalDialog<MarkerDialog> dialog(new MarkerDialog(*marker, DialogHome::of(view)));
    if (dialog.accepted()) {
        const MarkerPtr current = markerOf();
        if (current && dialog->choice() == EditChoice::remove) {
            editor(container).removeMarker(markerId);
        } else if (current && dialog->choice() == EditChoice::save && dialog->touched()) {
            editor(container).updateMarker(dialog->applyTo(*current));
        }
    }
}

void editAudioTrack(QWidget* view, state::Container& container, const QString& trackId) {
    const AudioTrackPtr track = container.read(sceneProvider)->audioTrackById(trackId);
    if (!track) return;
    ModalDialog<AudioTrackDialog> dialog(new AudioTrackDialog(*track, DialogHome::of(view)));
    if (dialog.accepted()) {
        const AudioTrackPtr current = container.read(sceneProvider)->audioTrackById(trackId);
        if (current && dialog->choice() == EditChoice::remove) {
            editor(container).removeAudioTrack(trackId);
        } else if (current && dialog->choice() == EditChoice::save && dialog->touched()) {
            editor(container).updateAudioTrack(dialog->applyTo(*current));
        }
    }
}

void editLiveInput(QWidget* view, state::Container& container, const QString& trackId) {
    const AudioTrackPtr track = container.read(sceneProvider)->audioTrackById(trackId);
    // A track without an input is a file track, which editAudioTrack handles.
    if (!track || !track->input) return;
    const std::optional<LiveInputChoice> choice = showLiveInputDialog(view, container, track);
    if (!choice) return;
    // The track as it is now keeps its other fields; one that has gone is skipped.
    if (const AudioTrackPtr current = container.read(sceneProvider)->audioTrackById(trackId))
        editor(container).updateAudioTrack(current->copyWith({.name = choice->name, .input = choice->input}));
}

void keyframeMenu(QWidget* view, state::Container& container, const QString& layerId, Duration time) {
    const QuadMappingPtr layer = container.read(sceneProvider)->mappingById(layerId);
    if (!layer) return;
    const std::vector<Keyframe> near = KeyframeMenu::keyframesNear(layer->keyframes, time);
    if (near.empty()) return;
    ModalDialog<KeyframeMenu> menu(new KeyframeMenu(near, time, DialogHome::of(view)));
    // An accepted menu may still carry no choice, so both are tested before the choice is read.
    if (menu.accepted() && menu->choice()) {
        // The choice holds either an easing, which is set on the keyframes, or the other
        // alternative, which means removal. The notifier gets the layer and the time, not the list
        // the menu showed.
        SceneNotifier& scene = container.notifier(sceneProvider);
        if (const auto* easing = std::get_if<Interpolation>(&*menu->choice()))
            scene.setKeyframeEasing(layerId, time, *easing);
        else
            scene.removeKeyframes(layerId, time);
    }
}

// The row is read again after the sheet closes, so the referenced object must live through the
// wait; the panel passes a copy of its own. A row without a layer must have a track.
void removeRow(QWidget* view, state::Container& container, const TimelineRow& row) {
    const auto l10n = AppLocalizations::of(view);
    // The removal needs only the show: the sheet answers to the page, not to a panel a relayout replaces.
    const std::optional<QString> chosen =
        showActionSheet(DialogHome::of(view), {{.action = QStringLiteral("remove"),
                                .title = row.layer ? l10n->timelineDeleteLayer() : l10n->timelineRemoveTrack(),
                                .subtitle = row.name(*l10n),
                                .icon = QStringLiteral("delete"),
                                .destructive = true}});
    // The sheet has a single entry, so a chosen value can only mean removal.
    if (!chosen) return;
    if (row.layer)
        container.notifier(sceneProvider).remove(row.layer->id);
    else
        editor(container).removeAudioTrack(row.track->id);
}

}  // namespace brivon::timelineEdits
