#pragma once

#include "AlignmentSnapshot.h"
#include "AudioTrack.h"
#include "Duration.h"
#include "LayerGroup.h"
#include "Marker.h"
#include "OutputDef.h"
#include "QuadMapping.h"
#include "SharedRecord.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace brivon {

class AppLocalizations;
class ModulationEnvelopes;

// The document root. No value equality: holders compare scenes by object, and queries that
// change nothing answer this very scene.
struct Scene : SharedRecord<Scene> {
    // Never empty; the first is the primary output.
    std::vector<OutputDefPtr> outputs;
    // Fade time of the outputs when a layer's content or the view changes; 0 cuts.
    Duration transition = std::chrono::milliseconds(300);
    // All layers of all outputs, bottom to top.
    std::vector<QuadMappingPtr> mappings;
    std::vector<LayerGroupPtr> groups;
    std::vector<AudioTrackPtr> audioTracks;
    std::vector<MarkerPtr> markers;
    // Oldest first.
    std::vector<AlignmentSnapshotPtr> alignments;
    // The live screen goes to the next cue every this many beats; 0 is off.
    int autoGoBeats = 0;

    // Refuses a scene without outputs.
    static Ptr make(Scene record);
    // One output "out-1" named "Saída 1" at 1920 × 1080, a 300 ms transition, nothing else.
    static const Ptr& defaultScene();

    // Nothing can be cleared. `resolution` replaces the first output (of the outputs given in the
    // same call, else of the current ones) by a copy with that resolution.
    struct Changes {
        std::optional<std::vector<OutputDefPtr>> outputs;
        std::optional<std::vector<QuadMappingPtr>> mappings;
        std::optional<std::vector<LayerGroupPtr>> groups;
        std::optional<std::vector<AudioTrackPtr>> audioTracks;
        std::optional<std::vector<MarkerPtr>> markers;
        std::optional<Duration> transition;
        std::optional<std::vector<AlignmentSnapshotPtr>> alignments;
        std::optional<int> autoGoBeats;
        std::optional<QSizeF> resolution;
    };
    Ptr copyWith(const Changes& changes) const;

    // The first output's.
    QSizeF resolution() const { return outputs.front()->resolution; }
    double aspectRatio() const { return outputs.front()->aspectRatio(); }

    // The first record with the id, or nullptr.
    OutputDefPtr outputById(const QString& id) const;
    QuadMappingPtr mappingById(const QString& id) const;
    LayerGroupPtr groupById(const QString& id) const;
    AudioTrackPtr audioTrackById(const QString& id) const;

    // The scene as one output sees it: that output alone (the first when the id names none) and
    // its layers in order; everything else unfiltered.
    Ptr forOutput(const QString& outputId) const;

    // List edits; an id that names nothing leaves the lists as they are.
    Ptr addMapping(const QuadMappingPtr& layer) const;
    Ptr updateMapping(const QuadMappingPtr& layer) const;
    Ptr removeMapping(const QString& id) const;
    Ptr updateOutput(const OutputDefPtr& output) const;

    // The top-most visible layer (its group visible too) whose outline holds the point, as
    // stored in the scene; locked and transparent layers count.
    QuadMappingPtr hitTest(const QPointF& point) const;

    // Every library paint, of a layer or a clip, replaced by the file paint it stands for; this
    // same scene when there is none.
    Ptr resolveLibrary() const;
    bool usesLibrary() const;
    // An auto-GO beat count, a modulation or a live-input audio track.
    bool usesAudio() const;
    // The version a written document gets: 6 with library paints, else 5 with audio, else 4.
    int formatVersion() const;

    // Every modulation of every layer, bottom layer first, each layer's in list order.
    std::vector<Modulation> modulations() const;
    // Every layer's withModulations; this same scene when no layer has a modulation.
    Ptr withModulations(const ModulationEnvelopes& envelopes) const;

    // Every layer as shown at t, its group's visibility and opacity folded in.
    Ptr resolveAt(Duration t) const;
    // The latest clip end, audio clip end, marker or keyframe time; at least 10 s while the scene
    // has no clip at all.
    Duration timelineLength() const;
    // The latest end of a layer clip or an audio clip; 0 without clips.
    Duration contentLength() const;
};

using ScenePtr = Scene::Ptr;

// The text of a transition time in the transition menu: "Cut" for 0, else seconds with one
// decimal at most and a decimal comma in every language ("0,3 s", "1 s").
QString transitionLabel(Duration transition, const AppLocalizations& l10n);

}  // namespace brivon
