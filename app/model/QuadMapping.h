#pragma once

#include "AnimProp.h"
#include "Clip.h"
#include "ContentTransform.h"
#include "Duration.h"
#include "Keyframe.h"
#include "LayerEffects.h"
#include "LayerMask.h"
#include "MeshWarp.h"
#include "Modulation.h"
#include "PaintSource.h"
#include "Shape.h"
#include "SharedRecord.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace brivon {

class AppLocalizations;
class ModulationEnvelopes;

// One layer on one output, whatever its shape kind. No value equality: the same layer is the
// same object, and operations that change nothing answer this very object.
struct QuadMapping : SharedRecord<QuadMapping> {
    QString id;
    // None shows displayName().
    std::optional<QString> name;
    // Normalised to the output.
    ShapePtr shape;
    // Shown when no clip is active.
    PaintSourcePtr paint;
    double opacity = 1.0;
    // Hidden layers are not drawn and cannot be hit.
    bool visible = true;
    std::optional<QString> groupId;
    std::vector<ClipPtr> clips;
    ContentTransform content;
    // Sorted by time.
    std::vector<Keyframe> keyframes;
    LayerMaskPtr mask;
    LayerEffects effects;
    QString outputId;
    // The content's brightness becomes its transparency.
    bool lumaKey = false;
    // The scene controller refuses edits of a locked layer's geometry, paint and decorations.
    bool locked = false;
    // Only quad and ellipse layers carry one.
    MeshWarpPtr mesh;
    std::vector<Modulation> modulations;

    // A layer needs a paint, and a shape or the corners of a quad without handles.
    static Ptr make(QuadMapping record, const std::optional<std::vector<QPointF>>& corners = std::nullopt);
    // Top-left, top-right, bottom-right, bottom-left of a size × size square centred on the output.
    static std::vector<QPointF> defaultCorners(double size = 0.6);

    // The id stays and the name cannot be cleared; each clear flag wins over a value given with it;
    // an opacity that is not finite keeps the old one.
    struct Changes {
        std::optional<QString> name;
        ShapePtr shape;
        PaintSourcePtr paint;
        std::optional<double> opacity;
        std::optional<bool> visible;
        std::optional<QString> groupId;
        std::optional<std::vector<ClipPtr>> clips;
        std::optional<ContentTransform> content;
        std::optional<std::vector<Keyframe>> keyframes;
        LayerMaskPtr mask;
        std::optional<LayerEffects> effects;
        std::optional<QString> outputId;
        std::optional<bool> lumaKey;
        std::optional<bool> locked;
        MeshWarpPtr mesh;
        std::optional<std::vector<Modulation>> modulations;
        bool clearGroup = false;
        bool clearMask = false;
        bool clearMesh = false;
    };
    Ptr copyWith(const Changes& changes) const;

    // Geometry.
    std::vector<QPointF> corners() const { return shape->points(); }
    Ptr moveCorner(int index, const QPointF& point) const;
    // Moved by (0.04, 0.04), as duplicates are placed.
    Ptr translate() const;
    // Quad and ellipse swap kinds keeping the vertices; to quad or ellipse from another kind the
    // corners of the outline's bounds; to triangle the bounds' default triangle; to polygon the
    // same vertices. Vertex keyframes go when the count changes; the mesh stays only on quads
    // and ellipses.
    Ptr withShapeKind(ShapeKind kind) const;
    QString displayName(const AppLocalizations& l10n) const;

    // Animation. A vertex property beyond the vertex count reads 0 and writes nothing.
    double baseValue(const AnimProp& prop) const;
    // Opacity is clamped to 0..1; an effect property without its effect, or a value that is not
    // finite, leaves the layer as it is (also in withKeyframe and moveCorner).
    Ptr withBaseValue(const AnimProp& prop, double value) const;
    // Every keyframed property's value at t written into its field; the keyframes stay.
    Ptr applyKeyframes(Duration t) const;
    double valueAt(const AnimProp& prop, Duration t) const;
    bool isPropAnimated(const AnimProp& prop) const;
    std::optional<Keyframe> keyframeAt(const AnimProp& prop, Duration t) const;
    Ptr withKeyframe(const AnimProp& prop, Duration t, double value) const;
    bool isAnimated() const { return !keyframes.empty(); }

    // Audio. Each enabled modulation with an envelope, in list order, sets or adds its mapped value
    // to what the ones before left; one that would give a non-finite value is passed over.
    Ptr withModulations(const ModulationEnvelopes& envelopes) const;

    // Time. The active clip is the last one in list order that contains t.
    ClipPtr clipAt(Duration t) const;
    // Keyframes applied, then the active clip's paint and opacity (times the layer's opacity only
    // when that is keyframed).
    Ptr resolveAt(Duration t) const;
};

using QuadMappingPtr = QuadMapping::Ptr;

}  // namespace brivon
