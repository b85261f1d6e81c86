/*
 * Turns timeline edits into new lists of clips, audio tracks or markers. An edit reads the current
 * scene, copies the list concerned, changes the copy and hands it to SceneNotifier: layer clips
 * through setClips, audio clips through updateAudioTrack, markers through setMarkers. Scene
 * objects are shared, so they are replaced by changed copies and not altered in place. Moves and
 * trims take a delta against the stored clip, and clamp it before anything is stored.
 */
#include "TimelineEditor.h"

#include "analytics/Analytics.h"
#include "EditorClock.h"
#include "SceneNotifier.h"
#include "SelectedClipNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "state/Container.h"

#include <algorithm>

namespace brivon {

const state::Provider<std::shared_ptr<TimelineEditor>> timelineEditorProvider{
    "timelineEditor", [](state::Ref& ref) { return std::make_shared<TimelineEditor>(ref.container()); }};

namespace {

// Stable, so clips with the same start keep their order in the list.
template <class P>
std::vector<P> sortedByStart(std::vector<P> clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const P& a, const P& b) { return a->start < b->start; });
    return clips;
}

// `start` moved past every clip that covers it, in start order, so that it lies inside none.
template <class P>
Duration pastOccupied(const std::vector<P>& clips, Duration start) {
    // One pass is enough because of the start order: with clips at 0–4 s and 4–6 s, a start of 1 s
    // moves to 4 s and then to 6 s. A clip's end counts as free. Only the start is placed, so a
    // long new clip may still reach into the next one.
    for (const P& clip : sortedByStart(clips))
        if (clip->start <= start && start < clip->end()) start = clip->end();
    return start;
}

// Null when nothing matches; with a repeated id the first one counts, while withoutId and
// replacingId act on every match.
template <class P>
P firstWithId(const std::vector<P>& list, const QString& id) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const P& item) { return item->id == id; });
    return found == list.end() ? nullptr : *found;
}

template <class P>
std::vector<P> withoutId(const std::vector<P>& list, const QString& id) {
    std::vector<P> kept;
    std::copy_if(list.begin(), list.end(), std::back_inserter(kept), [&](const P& item) { return item->id != id; });
    return kept;
}

// Every item of the replacement's id replaced by it, positions kept.
template <class P>
std::vector<P> replacingId(const std::vector<P>& list, const P& replacement) {
    std::vector<P> result = list;
    std::replace_if(result.begin(), result.end(), [&](const P& item) { return item->id == replacement->id; }, replacement);
    return result;
}

std::vector<MarkerPtr> sortedByTime(std::vector<MarkerPtr> markers) {
    std::stable_sort(markers.begin(), markers.end(), [](const MarkerPtr& a, const MarkerPtr& b) { return a->time < b->time; });
    return markers;
}

}  // namespace

ScenePtr TimelineEditor::scene() const {
    return container_.read(sceneProvider);
}

SceneNotifier& TimelineEditor::notifier() const {
    return container_.notifier(sceneProvider);
}

// The lock is enforced here for the layer clip edits, so moving, trimming or removing on a locked
// layer changes no clip and reports nothing. The list is stored in the order given, which is why
// callers that add or move clips sort it first.
void TimelineEditor::setClips(const QString& layerId, std::vector<ClipPtr> clips, const std::optional<QString>& key) {
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    if (!layer || layer->locked) return;
    notifier().replaceMapping(layer->copyWith({.clips = std::move(clips)}), key);
}

// The milliseconds are written in base 36: 1000 ms with the counter at 0 and the prefix "clip"
// give "clip-rs-0". The counter separates ids made within the same millisecond.
QString TimelineEditor::newId(const QString& prefix) {
    const qint64 millis = container_.read(editorClockProvider)->wallMillis();
    return prefix + QLatin1Char('-') + QString::number(millis, 36) + QLatin1Char('-') + QString::number(counter_++);
}

void TimelineEditor::track(const QString& event) {
    container_.read(analyticsProvider)->track(event);
}

void TimelineEditor::selectClip(const std::optional<QString>& clipId) {
    container_.notifier(selectedClipProvider).set(clipId);
}

// Layer clips.

std::optional<QString> TimelineEditor::addClip(const QString& layerId, Duration start, const NewClip& options) {
    // A missing layer throws, while a locked one gives nullopt before anything is counted or
    // selected.
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    if (!layer) throw TimelineTargetMissing(QStringLiteral("[timeline] camada inexistente: %1").arg(layerId).toStdString());
    if (layer->locked) return std::nullopt;
    track(QStringLiteral("timeline.clip_add"));
    const Duration at = pastOccupied(layer->clips, start);
    const QString id = newId(QStringLiteral("clip"));
    std::vector<ClipPtr> clips = layer->clips;
    // The length falls back from the one asked for to the media's duration and then to
    // defaultClipLength; the paint falls back to the layer's own.
    clips.push_back(Clip::make({.id = id,
                                .start = at,
                                .length = options.length.value_or(options.mediaDuration.value_or(defaultClipLength)),
                                .paint = options.paint ? options.paint : layer->paint,
                                .mediaDuration = options.mediaDuration}));
    setClips(layerId, sortedByStart(std::move(clips)));
    selectClip(id);
    return id;
}

// Sorting again lets a dragged clip pass its neighbours in the list. The steps of a drag share one
// key per clip, and other updates carry none.
void TimelineEditor::updateClip(const QString& layerId, const ClipPtr& clip, bool drag) {
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    if (!layer || !clip) return;
    setClips(layerId, sortedByStart(replacingId(layer->clips, clip)),
             drag ? std::optional<QString>(clipDragKey(clip->id)) : std::nullopt);
}

// Looks only at layer clips; the id of an audio clip gives nullopt.
std::optional<TimelineEditor::FoundClip> TimelineEditor::findClip(const QString& clipId) const {
    for (const QuadMappingPtr& layer : scene()->mappings)
        if (const ClipPtr clip = firstWithId(layer->clips, clipId)) return FoundClip{layer->id, clip};
    return std::nullopt;
}

// The start stops at zero: a clip at 1 s moved by -3 s lands at 0 with its length unchanged. The
// delta adds to the stored start, so each call of a drag passes only the step since the last one.
void TimelineEditor::moveClip(const QString& layerId, const QString& clipId, Duration delta) {
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    const ClipPtr clip = layer ? firstWithId(layer->clips, clipId) : nullptr;
    if (!clip) return;
    updateClip(layerId, clip->copyWith({.start = std::max(Duration(0), clip->start + delta)}), true);
}

// Moves the left edge while the end stays put: what the start gains, the length loses. The media
// offset moves by the same time multiplied by the speed, because a second on the timeline uses up
// `speed` seconds of media.
void TimelineEditor::trimClipStart(const QString& layerId, const QString& clipId, Duration delta) {
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    const ClipPtr clip = layer ? firstWithId(layer->clips, clipId) : nullptr;
    if (!clip) return;
    const double speed = clip->playbackSpeed();
    Duration d = delta;
    // A positive d shortens the clip and stops at minClipLength. The two limits after this one
    // concern a negative d, which may go neither before the timeline's start nor before the
    // media's.
    if (clip->length - d < minClipLength) d = clip->length - minClipLength;
    if (clip->start + d < Duration(0)) d = -clip->start;
    // The limit is in media time, so it is divided by the speed to become timeline time. With
    // start 2 s, length 5 s, trimStart 1 s, speed 2 and a delta of -1 s, the offset would be -1 s;
    // d becomes -0.5 s, giving start 1.5 s, length 5.5 s and offset 0.
    if (clip->trimStart + scaleDuration(d, speed) < Duration(0)) d = scaleDuration(-clip->trimStart, 1.0 / speed);
    // Rounding at a speed other than 1 may leave a microsecond before the media's start.
    const Duration trimStart = std::max(Duration(0), clip->trimStart + scaleDuration(d, speed));
    updateClip(layerId, clip->copyWith({.start = clip->start + d, .length = clip->length - d, .trimStart = trimStart}), true);
}

// The media's limit is applied after the minimum, so it wins when the media allows less than
// minClipLength. A looping clip, or one without a maximum, can grow freely.
void TimelineEditor::trimClipEnd(const QString& layerId, const QString& clipId, Duration delta) {
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    const ClipPtr clip = layer ? firstWithId(layer->clips, clipId) : nullptr;
    if (!clip) return;
    Duration length = std::max(clip->length + delta, minClipLength);
    if (!clip->loop)
        if (const std::optional<Duration> most = clip->maxLength()) length = std::min(length, *most);
    updateClip(layerId, clip->copyWith({.length = length}), true);
}

void TimelineEditor::splitClip(const QString& layerId, const QString& clipId, Duration time) {
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    const ClipPtr clip = layer ? firstWithId(layer->clips, clipId) : nullptr;
    if (!clip) return;
    const QString rightId = newId(QStringLiteral("clip"));
    // A locked layer keeps its clip whole, so there is no new part to select or count.
    if (layer->locked) return;
    // splitAt may give no parts for the time asked; the clip then stays as it is and no event is
    // counted.
    const auto parts = clip->splitAt(time, rightId);
    if (!parts) return;
    track(QStringLiteral("timeline.split"));
    // Both parts take the place of the old clip, and the one with the new id becomes the selected
    // clip.
    std::vector<ClipPtr> clips = withoutId(layer->clips, clipId);
    clips.push_back(parts->first);
    clips.push_back(parts->second);
    setClips(layerId, sortedByStart(std::move(clips)));
    selectClip(rightId);
}

void TimelineEditor::removeClip(const QString& layerId, const QString& clipId) {
    const QuadMappingPtr layer = scene()->mappingById(layerId);
    if (!layer) return;
    setClips(layerId, withoutId(layer->clips, clipId));
    // A different selected clip stays selected.
    if (container_.read(selectedClipProvider) == clipId) selectClip(std::nullopt);
}

void TimelineEditor::removeAnyClip(const QString& clipId) {
    // Keeps the old scene alive while the removal replaces it, since the loops and the ids passed
    // on refer into it.
    const ScenePtr current = scene();
    // Layers are searched before audio tracks, and the first owner found ends the search.
    for (const QuadMappingPtr& layer : current->mappings)
        if (firstWithId(layer->clips, clipId)) return removeClip(layer->id, clipId);
    for (const AudioTrackPtr& audio : current->audioTracks)
        if (firstWithId(audio->clips, clipId)) return removeAudioClip(audio->id, clipId);
}

// Audio tracks.

AudioTrackPtr TimelineEditor::requireTrack(const QString& trackId) const {
    // The audio clip operations find their track through here, so a missing track throws instead
    // of being ignored.
    AudioTrackPtr found = scene()->audioTrackById(trackId);
    if (!found) throw TimelineTargetMissing(QStringLiteral("[timeline] faixa de áudio inexistente: %1").arg(trackId).toStdString());
    return found;
}

QString TimelineEditor::addAudioTrack(std::optional<AudioTrackInput> input, std::optional<QString> name) {
    // `input` is tested here, before it is moved into the track below.
    const QString id = newId(input ? QStringLiteral("entrada") : QStringLiteral("audio"));
    std::vector<AudioTrackPtr> tracks = scene()->audioTracks;
    // The number comes from the count, so a default name can return: after removing the first of
    // three tracks, the next one is number 3 again. The ids still tell them apart.
    const int number = static_cast<int>(tracks.size()) + 1;
    tracks.push_back(AudioTrack::make({.id = id,
                                       .name = name ? *name : container_.notifier(l10nProvider).current().defaultAudioTrackName(number),
                                       .input = std::move(input)}));
    notifier().setAudioTracks(std::move(tracks));
    return id;
}

// A track whose id is not in the scene is not added. setAudioTracks refuses the whole list if one
// track is not finite, and the edit is then dropped.
void TimelineEditor::updateAudioTrack(const AudioTrackPtr& audio, std::optional<QString> key) {
    if (!audio) return;
    notifier().setAudioTracks(replacingId(scene()->audioTracks, audio), std::move(key));
}

void TimelineEditor::removeAudioTrack(const QString& trackId) {
    notifier().setAudioTracks(withoutId(scene()->audioTracks, trackId));
}

QString TimelineEditor::addAudioClip(const QString& trackId, Duration length, const QString& name, const QString& path,
                                     Duration start) {
    // Throws for a missing track before the event is counted.
    const AudioTrackPtr audio = requireTrack(trackId);
    track(QStringLiteral("audio.clip_add"));
    // After a move the list may be out of order: free time is looked for in start order.
    const Duration at = pastOccupied(audio->clips, start);
    const QString id = newId(QStringLiteral("aclip"));
    std::vector<AudioClipPtr> clips = audio->clips;
    clips.push_back(AudioClip::make({.id = id, .name = name, .start = at, .length = length, .path = path}));
    updateAudioTrack(audio->copyWith({.clips = sortedByStart(std::move(clips))}));
    return id;
}

// Applies the edit to each clip with the id and stores the track under the key. The list is not
// sorted afterwards, so a moved clip keeps its place in it until addAudioClip sorts.
template <class Edit>
void TimelineEditor::editAudioClips(const AudioTrackPtr& audio, const QString& clipId, const QString& key, Edit edit) {
    std::vector<AudioClipPtr> clips = audio->clips;
    for (AudioClipPtr& clip : clips) {
        if (clip->id != clipId) continue;
        // The stored clip is shared, so the edit works on a copy that then takes its place in the
        // list.
        AudioClip next = *clip;
        edit(next);
        clip = AudioClip::make(std::move(next));
    }
    updateAudioTrack(audio->copyWith({.clips = std::move(clips)}), key);
}

void TimelineEditor::moveAudioClip(const QString& trackId, const QString& clipId, Duration delta) {
    // Moves use a key of their own, apart from the one that the trims of both ends share.
    editAudioClips(requireTrack(trackId), clipId, QStringLiteral("aclip-drag:") + clipId,
                   [&](AudioClip& clip) { clip.start = std::max(Duration(0), clip.start + delta); });
}

// Like trimClipStart but without a speed, so the media offset moves one to one. With start 5 s,
// length 4 s and trimStart 1 s, a delta of -2 s is cut to -1 s: start 4 s, length 5 s, offset 0,
// and the end stays at 9 s.
void TimelineEditor::trimAudioClipStart(const QString& trackId, const QString& clipId, Duration delta) {
    const AudioTrackPtr audio = requireTrack(trackId);
    const AudioClipPtr first = firstWithId(audio->clips, clipId);
    // Without this, the limits below would read a null clip.
    if (!first) return;
    Duration d = delta;
    if (first->length - d < minClipLength) d = first->length - minClipLength;
    if (first->start + d < Duration(0)) d = -first->start;
    if (first->trimStart + d < Duration(0)) d = -first->trimStart;
    editAudioClips(audio, clipId, QStringLiteral("aclip-trim:") + clipId, [&](AudioClip& clip) {
        clip.start += d;
        clip.length -= d;
        clip.trimStart += d;
    });
}

// Only the minimum length bounds the new end here.
void TimelineEditor::trimAudioClipEnd(const QString& trackId, const QString& clipId, Duration delta) {
    const AudioTrackPtr audio = requireTrack(trackId);
    if (!firstWithId(audio->clips, clipId)) return;
    editAudioClips(audio, clipId, QStringLiteral("aclip-trim:") + clipId,
                   [&](AudioClip& clip) { clip.length = std::max(clip.length + delta, minClipLength); });
}

void TimelineEditor::removeAudioClip(const QString& trackId, const QString& clipId) {
    const AudioTrackPtr audio = requireTrack(trackId);
    updateAudioTrack(audio->copyWith({.clips = withoutId(audio->clips, clipId)}));
}

// Markers.

QString TimelineEditor::addMarker(Duration time) {
    track(QStringLiteral("timeline.marker_add"));
    const QString id = newId(QStringLiteral("mk"));
    std::vector<MarkerPtr> markers = scene()->markers;
    // Numbered by the count, as audio tracks are, so a default name can repeat after a removal.
    const int number = static_cast<int>(markers.size()) + 1;
    markers.push_back(
        Marker::make({.id = id, .name = container_.notifier(l10nProvider).current().defaultMarkerName(number), .time = time}));
    notifier().setMarkers(sortedByTime(std::move(markers)));
    return id;
}

void TimelineEditor::updateMarker(const MarkerPtr& marker) {
    if (!marker) return;
    // Sorted again because the marker's time may have changed, and setMarkers keeps the order it
    // gets. An unknown id adds no marker.
    notifier().setMarkers(sortedByTime(replacingId(scene()->markers, marker)));
}

void TimelineEditor::removeMarker(const QString& markerId) {
    // Removing leaves the others in order, so no sorting is needed.
    notifier().setMarkers(withoutId(scene()->markers, markerId));
}

}  // namespace brivon
