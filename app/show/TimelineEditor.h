#pragma once

#include "model/AudioTrack.h"
#include "model/AudioTrackInput.h"
#include "model/Clip.h"
#include "model/Duration.h"
#include "model/Marker.h"
#include "model/PaintSource.h"
#include "model/Scene.h"
#include "state/Provider.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brivon {

class SceneNotifier;

namespace state {
class Container;
}

// A timeline command named a layer or an audio track that the scene does not have.
class TimelineTargetMissing : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The one place where layer clips, audio tracks with their clips and markers are created, changed
// and removed. Each command reads the scene, builds a new list and hands it to the scene controller
// as one undoable edit; drags of one clip merge through their history keys. A locked layer's clips
// are never written. New ids are "<prefix>-<wall-clock ms in base 36>-<counter>".
class TimelineEditor {
public:
    explicit TimelineEditor(state::Container& container) : container_(container) {}

    static constexpr Duration minClipLength = std::chrono::milliseconds(200);
    static constexpr Duration defaultClipLength = std::chrono::seconds(5);

    struct NewClip {
        std::optional<Duration> length;
        std::optional<Duration> mediaDuration;
        PaintSourcePtr paint;
    };
    struct FoundClip {
        QString layerId;
        ClipPtr clip;
    };

    // Layer clips. addClip raises TimelineTargetMissing for a missing layer; on a locked layer it
    // adds nothing, sends nothing, leaves the selected clip alone and answers none. The new clip
    // starts past any clip covering `start` and becomes the selected clip.
    std::optional<QString> addClip(const QString& layerId, Duration start, const NewClip& options = {});
    void updateClip(const QString& layerId, const ClipPtr& clip, bool drag = false);
    std::optional<FoundClip> findClip(const QString& clipId) const;
    void moveClip(const QString& layerId, const QString& clipId, Duration delta);
    // A positive delta cuts the beginning; a negative one extends it back to the media's start.
    void trimClipStart(const QString& layerId, const QString& clipId, Duration delta);
    void trimClipEnd(const QString& layerId, const QString& clipId, Duration delta);
    // The right part takes a new id and becomes the selected clip.
    void splitClip(const QString& layerId, const QString& clipId, Duration time);
    void removeClip(const QString& layerId, const QString& clipId);
    // A layer clip of that id, else an audio clip of that id.
    void removeAnyClip(const QString& clipId);

    // Audio tracks. The commands on a track's clips raise TimelineTargetMissing for a missing track.
    QString addAudioTrack(std::optional<AudioTrackInput> input = std::nullopt, std::optional<QString> name = std::nullopt);
    void updateAudioTrack(const AudioTrackPtr& track, std::optional<QString> key = std::nullopt);
    void removeAudioTrack(const QString& trackId);
    QString addAudioClip(const QString& trackId, Duration length, const QString& name, const QString& path, Duration start);
    void moveAudioClip(const QString& trackId, const QString& clipId, Duration delta);
    void trimAudioClipStart(const QString& trackId, const QString& clipId, Duration delta);
    void trimAudioClipEnd(const QString& trackId, const QString& clipId, Duration delta);
    void removeAudioClip(const QString& trackId, const QString& clipId);

    // Markers, kept in time order.
    QString addMarker(Duration time);
    void updateMarker(const MarkerPtr& marker);
    void removeMarker(const QString& markerId);

    // The history key of a layer clip's drags.
    static QString clipDragKey(const QString& clipId) { return QStringLiteral("clip-drag:") + clipId; }

private:
    ScenePtr scene() const;
    SceneNotifier& notifier() const;
    // Writes the layer's clips unless the layer is missing or locked.
    void setClips(const QString& layerId, std::vector<ClipPtr> clips, const std::optional<QString>& key = std::nullopt);
    QString newId(const QString& prefix);
    void track(const QString& event);
    void selectClip(const std::optional<QString>& clipId);
    AudioTrackPtr requireTrack(const QString& trackId) const;
    // The track with every clip of that id rebuilt by `edit`.
    template <class Edit>
    void editAudioClips(const AudioTrackPtr& track, const QString& clipId, const QString& key, Edit edit);

    state::Container& container_;
    int counter_ = 1;
};

// One editor for the life of the state container.
extern const state::Provider<std::shared_ptr<TimelineEditor>> timelineEditorProvider;

}  // namespace brivon
