#pragma once

#include "model/AnimProp.h"
#include "model/Duration.h"
#include "model/Interpolation.h"
#include "model/LayerEffects.h"
#include "model/LayerMask.h"
#include "model/Marker.h"
#include "model/MeshWarp.h"
#include "model/Modulation.h"
#include "model/PaintSource.h"
#include "model/QuadMapping.h"
#include "model/ReferencePhoto.h"
#include "model/Scene.h"
#include "model/Shape.h"
#include "state/Notifier.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace brivon {

class AppLocalizations;

// The one writer of the edited scene. Every operation builds a new scene and records it as one
// undo step; edits that carry the same history key less than 300 ms apart (on the monotonic
// editor clock) merge into one step. Operations report no errors: a missing layer, a locked one
// where the lock applies, or a number that is not finite (given, or computed from what is
// given) leaves everything as it was (no step, no new id, no selection change, no usage event).
// Whenever the scene is replaced, repeated ids are first made unique (withUniqueIds, with one log
// line), then the layer counter moves past the largest numeric suffix of its layer ids, and the
// group counter past every "pasta-" number its groups and layers name; a new layer or group never
// takes an id the scene uses or a layer still points to.
class SceneNotifier : public state::Notifier<ScenePtr> {
public:
    // Property values in the caller's order; the order names the history key.
    using Values = std::vector<std::pair<AnimProp, double>>;
    // A layer's place in a new stack order: its id and the group it is to belong to.
    struct StackEntry {
        QString layerId;
        std::optional<QString> groupId;
    };

    static constexpr std::size_t maxUndo = 200;
    static constexpr Duration mergeWindow = std::chrono::milliseconds(300);

    // History.
    void undo();
    void redo();
    // Replaces the scene without history, restarts the layer counter at 1 (then past the
    // scene's ids), and selects the first output and the first layer. The scene has been heard
    // by every listener when the call returns. Refuses a null scene or one holding a number that
    // is not finite.
    void load(ScenePtr scene);
    // A scene from a station peer, under the key "remote"; a scene holding a number that is not
    // finite is ignored.
    void applyRemote(ScenePtr scene);
    // The layer exists, shows nothing and has no clips; the lock does not matter.
    bool isBlank(const QString& id) const;

    // Layers.
    QString add(PaintSourcePtr paint, std::optional<QString> name = std::nullopt);
    // Without a paint, opaque white. Without a shape nothing is added and the id is empty.
    QString addShape(ShapePtr shape, std::optional<QString> name = std::nullopt, PaintSourcePtr paint = nullptr);
    QString addBlank();
    // Reshapes the selected blank, unlocked layer, else adds a layer with the outline.
    QString applyDrawnShape(ShapePtr shape);
    std::optional<QString> duplicate(const QString& id);
    void remove(const QString& id);
    void rename(const QString& id, const QString& name);
    void setVisible(const QString& id, bool visible);
    void setLocked(const QString& id, bool locked);
    void setLumaKey(const QString& id, bool on);
    void setPaint(const QString& id, PaintSourcePtr paint, std::optional<QString> key = std::nullopt);
    // Null removes the mask.
    void setMask(const QString& id, LayerMaskPtr mask, std::optional<QString> key = std::nullopt);
    // Quads and ellipses only; null removes the mesh.
    void setMesh(const QString& id, MeshWarpPtr mesh);
    void setEffects(const QString& id, const LayerEffects& effects, std::optional<QString> key);
    void setShapeKind(const QString& id, ShapeKind kind);
    // No lock or existence check: its callers make both before building the layer.
    void replaceMapping(QuadMappingPtr layer, std::optional<QString> key);

    // Values: each one a keyframe at the playhead while recording or when the property already
    // has keyframes, else the base value.
    void setValues(const QString& id, const Values& values);
    void setValue(const QString& id, const AnimProp& prop, double value);
    void setOpacity(const QString& id, double opacity);

    // Geometry. Vertex indices the outline does not have write nothing.
    void translate(const QString& id, const QPointF& delta);
    // A vertex, or the whole outline when none is given or it is out of range; in output pixels.
    void nudge(const QString& id, std::optional<int> vertex, const QPointF& pixels);
    void moveCorner(const QString& id, int vertex, const QPointF& point);
    // Clamped to -0.5 .. 1.5.
    void moveCornerBy(const QString& id, int vertex, const QPointF& delta);
    // Radians, clockwise on screen, about the outline's centre at the playhead.
    void rotateShape(const QString& id, double angle, std::optional<QString> key = std::nullopt);
    // Curved outlines replace the base outline under the key; straight ones are written as
    // vertex values (keyframes while animated or recording).
    void applyShape(const QString& id, ShapePtr shape, std::optional<QString> key = std::nullopt);
    void setShape(const QString& id, ShapePtr shape, std::optional<QString> key = std::nullopt);
    // Triangles and polygons; the result is a polygon and vertex keyframes go.
    void insertVertex(const QString& id, int after, const QPointF& point);
    void removeVertex(const QString& id, int vertex);
    void updateVertex(const QString& id, int vertex, const Vertex& value, std::optional<QString> key = std::nullopt);
    // Inner and border points of the mesh; corners are fixed by the outline. Offsets stay in -1..1.
    void moveMeshPointBy(const QString& id, int point, const QPointF& delta);

    // Keyframes at the playhead or at a time; times within 20 ms are the same time.
    void toggleKeyframe(const QString& id, const AnimProp& prop);
    void clearKeyframes(const QString& id, const AnimProp& prop);
    void removeKeyframes(const QString& id, Duration time);
    void moveKeyframes(const QString& id, Duration from, Duration to);
    void setKeyframeEasing(const QString& id, Duration time, Interpolation easing);

    // Stack order and groups; groups have no lock.
    // The listed layers of the scene, bottom first, each group's members gathered at its first
    // member's place, with the group each entry names; the scene's own records are kept, ids it
    // does not hold are ignored (an id listed twice counts once), and unlisted layers stay below.
    void applyStackOrder(const std::vector<StackEntry>& order);
    // Right above the group's topmost other member, else (or without a group) on top of the stack.
    void moveToGroup(const QString& layerId, const std::optional<QString>& groupId);
    // One step for the new group and one for each layer moved into it.
    QString createGroup(const std::vector<QString>& layerIds);
    void ungroup(const QString& groupId);
    // The group and all its layers.
    void deleteGroup(const QString& groupId);
    void renameGroup(const QString& groupId, const QString& name);
    void updateGroup(LayerGroupPtr group, std::optional<QString> key = std::nullopt);
    void setGroupVisible(const QString& groupId, bool visible);
    void toggleGroupCollapsed(const QString& groupId);
    // Clamped to 0..1; one step per slider drag.
    void setGroupOpacity(const QString& groupId, double opacity);

    // Outputs and scene-wide settings.
    // The new output is edited from then on.
    QString addOutput();
    void renameOutput(const QString& outputId, const QString& name);
    // Never the last output; its layers go with it.
    void removeOutput(const QString& outputId);
    // On top of the whole stack, out of its group.
    void moveToOutput(const QString& layerId, const QString& outputId);
    // Of the edited output.
    void setResolution(const QSizeF& size);
    void setReference(std::optional<ReferencePhoto> photo, std::optional<QString> key = std::nullopt);
    void setTransition(Duration transition);
    void setMarkers(std::vector<MarkerPtr> markers);
    void setAudioTracks(std::vector<AudioTrackPtr> tracks, std::optional<QString> key = std::nullopt);
    void setAutoGoBeats(int beats);

    // Audio modulations of a layer.
    void addModulation(const QString& layerId, const Modulation& modulation);
    // The layer id, ".mod" and the smallest number no modulation of the scene uses.
    QString newModulationId(const QString& layerId) const;
    void removeModulation(const QString& layerId, const QString& modulationId);
    void updateModulation(const QString& layerId, const Modulation& modulation, std::optional<QString> key = std::nullopt);

    // Alignment snapshots: the base vertex positions of every layer of every output.
    QString saveAlignment(const QString& name);
    // Layers whose vertex count still matches get the stored points (handles kept) and lose
    // their vertex keyframes, locked ones too; the others stay as they are.
    void applyAlignment(const QString& snapshotId);
    void renameAlignment(const QString& snapshotId, const QString& name);
    void deleteAlignment(const QString& snapshotId);

protected:
    ScenePtr build(state::Ref& ref) override;

private:
    void set(ScenePtr scene, const std::optional<QString>& key = std::nullopt);
    // The one way the state is replaced: the layer counter first, then the listeners.
    void publish(ScenePtr scene);
    void publishHistory();
    // Replaces the layer of the same id and records a step; a layer holding a number that is not
    // finite records nothing.
    void setLayer(const QuadMappingPtr& layer, const std::optional<QString>& key = std::nullopt);
    // Selects nothing when the selection named a layer of `before` that the scene no longer has.
    void dropRemovedSelection(const Scene& before);
    // The group counter past the "pasta-" number of the id.
    void passGroupId(const QString& id);
    // The counter past the number the suffix reads as, when it is one.
    static void passCounter(qint64& counter, QStringView suffix);
    // The counter's number, and the counter moved on.
    static qint64 takeNumber(qint64& counter);
    // The layer when it exists and is not locked.
    QuadMappingPtr editable(const QString& id) const;
    QString outputId() const;
    QString newId(const PaintSource& paint);
    QString newGroupId();
    QString addLayer(QuadMappingPtr layer);
    void select(const std::optional<QString>& id);
    void track(const QString& event, const QVariantMap& properties = {});
    const AppLocalizations& l10n() const;
    Duration playhead() const;
    bool recording() const;
    Duration now() const;
    // The resolution of the layer's output, or of the first output.
    QSizeF outputSize(const QuadMapping& layer) const;
    static Values vertexValues(const Shape& shape);

    std::deque<ScenePtr> undo_;
    std::vector<ScenePtr> redo_;
    std::optional<QString> lastKey_;
    Duration lastEditAt_{0};
    qint64 nextLayer_ = 1;
    qint64 nextGroup_ = 1;
    std::optional<QString> lastEffectsKey_;
};

extern const state::NotifierProvider<SceneNotifier> sceneProvider;

}  // namespace brivon
