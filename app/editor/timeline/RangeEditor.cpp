/*
 * Opens the range dialog for a clip or a layer and writes the chosen range into the show. The
 * dialog works in media time, while a layer clip's length is timeline time, so its length is
 * converted by the clip's speed on the way in and out. The show can change while the dialog waits;
 * therefore ids are carried across the wait and the clip is looked up again before it is written.
 * An id is sought among the layer clips first, then in the audio tracks.
 */
#include "RangeEditor.h"

#include "show/TimelineEditor.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "render/VideoPool.h"
#include "state/Container.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"


namespace brivon {

namespace {

// The length the dialog opens with for a layer that has no clip under the playhead; the clip gets
// the length that is applied.
constexpr Duration newClipMedia = std::chrono::seconds(10);

// The layer clip's media range applied to the clip as it is now.
void applyToLayerClip(TimelineEditor& editor, const QString& clipId, const RangeResult& range) {
    const std::optional<TimelineEditor::FoundClip> found = editor.findClip(clipId);
    if (!found) return;
    const Clip& clip = *found->clip;
    // Media time becomes timeline time by the speed the clip has now: 6 s chosen at speed 1.5
    // gives a length of 4 s. A media duration already on the clip is kept; the dialog's total
    // fills in only where there is none.
    editor.updateClip(found->layerId,
                      clip.copyWith({.length = scaleDuration(range.length, 1.0 / clip.playbackSpeed()),
                                     .trimStart = range.start,
                                     .mediaDuration = clip.mediaDuration.value_or(range.total)}));
}

// The audio clip's range applied to the track and the clip as they are now.
void applyToAudioClip(state::Container& container, const QString& trackId, const QString& clipId, const RangeResult& range) {
    const AudioTrackPtr track = container.read(sceneProvider)->audioTrackById(trackId);
    if (!track) return;
    bool found = false;
    // A copy of the list of pointers: the matching entry is replaced by a new clip, so the track
    // and clip in the current scene stay as they are.
    std::vector<AudioClipPtr> clips = track->clips;
    for (AudioClipPtr& clip : clips) {
        if (clip->id != clipId) continue;
        AudioClip next = *clip;
        next.length = range.length;
        next.trimStart = range.start;
        clip = AudioClip::make(std::move(next));
        found = true;
    }
    if (found) container.read(timelineEditorProvider)->updateAudioTrack(track->copyWith({.clips = std::move(clips)}));
}

}  // namespace

std::optional<RangeResult> showRangeEditor(QWidget* view, state::Container& container, const RangeRequest& request) {
    // The dialog stands over the view's page, which a relayout does not replace; the range is
    // applied to the show whether or not the view is still there.
    ModalDialog<RangeEditorDialog> dialog(new RangeEditorDialog(request, rangePreviewServices(container), DialogHome::of(view)));
    if (!dialog.accepted()) return std::nullopt;
    return dialog->result();
}

void editClipRange(QWidget* view, state::Container& container, QString clipId) {
    TimelineEditor& editor = *container.read(timelineEditorProvider);
    const auto l10n = AppLocalizations::of(view);
    if (const std::optional<TimelineEditor::FoundClip> found = editor.findClip(clipId)) {
        const Clip& clip = *found->clip;
        const std::optional<VideoSource> source = videoSourceOf(clip.paint.get());
        // A layer clip that shows no video ends the call; the audio tracks are not searched for
        // its id.
        if (!source) return;
        // The inverse of the conversion on applying: a clip 4 s long at speed 1.5 opens with a
        // range of 6 s.
        const std::optional<RangeResult> range =
            showRangeEditor(view, container,
                            {.path = source->key,
                             .isVideo = true,
                             .isAsset = source->asset,
                             .start = clip.trimStart,
                             .length = scaleDuration(clip.length, clip.playbackSpeed()),
                             .title = clip.name.value_or(clip.paint->defaultName(*l10n))});
        if (range) applyToLayerClip(editor, clipId, *range);
        return;
    }
    // Held while the dialog waits: the show may move on meanwhile.
    const ScenePtr scene = container.read(sceneProvider);
    for (const AudioTrackPtr& track : scene->audioTracks) {
        const auto clip = std::find_if(track->clips.begin(), track->clips.end(),
                                       [&](const AudioClipPtr& c) { return c->id == clipId; });
        if (clip == track->clips.end()) continue;
        // No speed enters for audio: the clip's length is the length of its media range and passes
        // through unchanged.
        const std::optional<RangeResult> range = showRangeEditor(view, container,
                                                                 {.path = (*clip)->path,
                                                                  .isVideo = false,
                                                                  .start = (*clip)->trimStart,
                                                                  .length = (*clip)->length,
                                                                  .title = (*clip)->name.value_or(l10n->rangeAudioTitle())});
        if (range) applyToAudioClip(container, track->id, clipId, *range);
        return;
    }
}

void editLayerRange(QWidget* view, state::Container& container, QString layerId) {
    const QuadMappingPtr layer = container.read(sceneProvider)->mappingById(layerId);
    if (!layer) return;
    // Read once, before the dialog opens: a new clip goes where the playhead stood then, even if
    // playback has moved on by the time of Apply.
    const Duration t = container.read(playbackProvider).time;
    if (const ClipPtr clip = layer->clipAt(t)) {
        editClipRange(view, container, clip->id);
        return;
    }
    const std::optional<VideoSource> source = videoSourceOf(layer->paint.get());
    // With neither a clip here nor a video of its own, the layer has no media to choose a range
    // from.
    if (!source) return;
    const std::optional<RangeResult> range = showRangeEditor(view, container,
                                                             {.path = source->key,
                                                              .isVideo = true,
                                                              .isAsset = source->asset,
                                                              .start = Duration(0),
                                                              .length = newClipMedia,
                                                              .title = layer->displayName(*AppLocalizations::of(view))});
    if (!range) return;
    TimelineEditor& editor = *container.read(timelineEditorProvider);
    std::optional<QString> id;
    try {
        id = editor.addClip(layerId, t, {.length = range->length, .mediaDuration = range->total, .paint = layer->paint});
    } catch (const TimelineTargetMissing&) {
        // The layer went away while the dialog was open.
        return;
    }
    if (!id) return;
    // The clip was added without a start in the media, so the start is set in a second step, on
    // the clip as the editor now holds it.
    if (const std::optional<TimelineEditor::FoundClip> added = editor.findClip(*id))
        editor.updateClip(added->layerId, added->clip->copyWith({.trimStart = range->start}));
}

bool layerHasVideo(const QuadMapping& layer, Duration t) {
    // A clip hides the layer's own content: with a still image clip at t the answer is false, even
    // when the layer itself holds a video.
    const ClipPtr clip = layer.clipAt(t);
    return videoSourceOf(clip ? clip->paint.get() : layer.paint.get()).has_value();
}

}  // namespace brivon
