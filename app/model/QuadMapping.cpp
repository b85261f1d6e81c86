/*
 * Derives new layers from an existing one without changing it: edits, keyframes, clips and audio
 * modulation each work on a copy that passes through make(), which insists on a shape and a paint.
 * Writes to a single property go through BaseWriter, so base edits, keyframes and modulations
 * share its clamping and refusals. For a moment in time, resolveAt() applies the keyframes first
 * and then lays the active clip over the result. withModulations() is a separate step that builds
 * on the values the layer holds when it is called.
 */
#include "QuadMapping.h"

#include "Finite.h"
#include "ModulationEnvelopes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brivon {

namespace {

// Writes base values into a copy of a layer; vertex moves gather in one new vertex list.
class BaseWriter {
public:
    // Keeps a reference, so the layer must outlive the writer; finish() moves the layer out, which
    // makes it the last call.
    explicit BaseWriter(QuadMapping& layer) : layer_(layer) {}

    // False when the property has nothing to write to or the value is not finite.
    bool write(const AnimProp& prop, double value) {
        // Must come before the switch: std::clamp lets NaN through and would turn infinity into an
        // opacity of 1.
        if (!isFinite(value)) return false;
        LayerEffects& fx = layer_.effects;
        switch (prop.field()) {
        // Opacity is the one field limited here: 1.3 is stored as 1, while the others take any
        // finite number, negative ones included.
        case AnimProp::Field::opacity: layer_.opacity = std::clamp(value, 0.0, 1.0); return true;
        case AnimProp::Field::contentX: layer_.content.offset.setX(value); return true;
        case AnimProp::Field::contentY: layer_.content.offset.setY(value); return true;
        case AnimProp::Field::contentScale: layer_.content.scale = value; return true;
        case AnimProp::Field::contentRotation: layer_.content.rotation = value; return true;
        case AnimProp::Field::strokeWidth:
            // An absent effect is refused, not created, so animating a stroke width cannot make a
            // stroke appear.
            if (!fx.stroke) return false;
            fx.stroke->width = value;
            return true;
        case AnimProp::Field::shadowX:
            if (!fx.shadow) return false;
            fx.shadow->offset.setX(value);
            return true;
        case AnimProp::Field::shadowY:
            if (!fx.shadow) return false;
            fx.shadow->offset.setY(value);
            return true;
        case AnimProp::Field::shadowBlur:
            if (!fx.shadow) return false;
            fx.shadow->blur = value;
            return true;
        case AnimProp::Field::glowRadius:
            if (!fx.glow) return false;
            fx.glow->radius = value;
            return true;
        case AnimProp::Field::bevelDepth:
            if (!fx.bevel) return false;
            fx.bevel->depth = value;
            return true;
        case AnimProp::Field::vertex: return writeVertex(prop, value);
        }
        return false;
    }

    QuadMapping::Ptr finish() {
        // The shape is rebuilt once however many vertices moved; with no vertex write the layer
        // goes on sharing the old shape.
        if (vertices_) layer_.shape = layer_.shape->copyWith({.vertices = std::move(*vertices_)});
        return QuadMapping::make(std::move(layer_));
    }

private:
    bool writeVertex(const AnimProp& prop, double value) {
        const int index = prop.vertexIndex();
        // A property can name a vertex that the shape does not have; refusing it keeps the index
        // below in range.
        if (index < 0 || static_cast<std::size_t>(index) >= layer_.shape->vertices.size()) return false;
        // Copied from the shape on the first write only. A vertex's x and y are separate
        // properties, so a second copy would undo the move made just before.
        if (!vertices_) vertices_ = layer_.shape->vertices;
        QPointF& p = (*vertices_)[static_cast<std::size_t>(index)].p;
        if (prop.isX())
            p.setX(value);
        else
            p.setY(value);
        return true;
    }

    QuadMapping& layer_;
    std::optional<std::vector<Vertex>> vertices_;
};

}  // namespace

QuadMapping::Ptr QuadMapping::make(QuadMapping record, const std::optional<std::vector<QPointF>>& corners) {
    // Corners are used only when the record brings no shape; a given shape wins over them.
    if (!record.shape && corners) record.shape = Shape::quad(*corners);
    if (!record.shape) throw std::invalid_argument("[model] camada sem forma nem cantos: " + record.id.toStdString());
    if (!record.paint) throw std::invalid_argument("[model] camada sem pintura: " + record.id.toStdString());
    // The base class must be named: a plain make() would find this function again and recurse.
    return SharedRecord<QuadMapping>::make(std::move(record));
}

std::vector<QPointF> QuadMapping::defaultCorners(double size) {
    // The default size 0.6 gives 0.2 and 0.8, which leaves the same margin on each side.
    const double low = 0.5 - size / 2;
    const double high = 0.5 + size / 2;
    return {QPointF(low, low), QPointF(high, low), QPointF(high, high), QPointF(low, high)};
}

QuadMapping::Ptr QuadMapping::copyWith(const Changes& changes) const {
    QuadMapping next = *this;
    // An unset optional or a null pointer means "keep the old value", so a null mask or mesh
    // cannot remove one; that takes the clear flags.
    if (changes.name) next.name = changes.name;
    if (changes.shape) next.shape = changes.shape;
    if (changes.paint) next.paint = changes.paint;
    next.opacity = finiteOr(changes.opacity, opacity);
    if (changes.visible) next.visible = *changes.visible;
    if (changes.groupId) next.groupId = changes.groupId;
    if (changes.clips) next.clips = *changes.clips;
    if (changes.content) next.content = *changes.content;
    if (changes.keyframes) next.keyframes = *changes.keyframes;
    if (changes.mask) next.mask = changes.mask;
    if (changes.effects) next.effects = *changes.effects;
    if (changes.outputId) next.outputId = *changes.outputId;
    if (changes.lumaKey) next.lumaKey = *changes.lumaKey;
    if (changes.locked) next.locked = *changes.locked;
    if (changes.mesh) next.mesh = changes.mesh;
    if (changes.modulations) next.modulations = *changes.modulations;
    // The clears run after the assignments above, which is what lets them win over a value given
    // in the same call.
    if (changes.clearGroup) next.groupId.reset();
    if (changes.clearMask) next.mask.reset();
    if (changes.clearMesh) next.mesh.reset();
    return make(std::move(next));
}

QuadMapping::Ptr QuadMapping::moveCorner(int index, const QPointF& point) const {
    const ShapePtr moved = shape->moveVertex(index, point);
    // Compares pointers, not contents: the same shape object back means nothing moved, and the
    // caller receives this very layer.
    return moved == shape ? self() : copyWith({.shape = moved});
}

QuadMapping::Ptr QuadMapping::translate() const {
    return copyWith({.shape = shape->translate(QPointF(0.04, 0.04))});
}

QuadMapping::Ptr QuadMapping::withShapeKind(ShapeKind kind) const {
    const ShapeKind old = shape->kind;
    if (kind == old) return self();
    // These two kinds are both described by four frame corners, so one can become the other
    // without touching the vertices.
    const auto framing = [](ShapeKind k) { return k == ShapeKind::quad || k == ShapeKind::ellipse; };
    ShapePtr next;
    if (framing(kind) && framing(old)) {
        next = shape->copyWith({.kind = kind});
    } else if (framing(kind)) {
        const QRectF b = shape->bounds();
        // Clockwise from the top left, the same corner order as defaultCorners().
        next = Shape::ofKind(kind, {b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft()});
    } else if (kind == ShapeKind::triangle) {
        next = Shape::defaultTriangle(shape->bounds());
    } else {
        next = shape->copyWith({.kind = kind});
    }
    QuadMapping layer = *this;
    layer.shape = next;
    // Vertex keyframes address vertices by index. Between quad and ellipse the four indices still
    // fit and the keyframes stay; from a five-point polygon to a quad the count changes, so they
    // are all dropped.
    if (next->vertices.size() != shape->vertices.size())
        layer.keyframes = withoutVertexKeyframes(std::move(layer.keyframes));
    if (!framing(kind)) layer.mesh.reset();
    return make(std::move(layer));
}

QString QuadMapping::displayName(const AppLocalizations& l10n) const {
    return name ? *name : paint->defaultName(l10n);
}

// The reading side of BaseWriter, field for field. A missing effect reads 0, so the result cannot
// tell "no stroke" from a stroke of width 0.
double QuadMapping::baseValue(const AnimProp& prop) const {
    switch (prop.field()) {
    case AnimProp::Field::opacity: return opacity;
    case AnimProp::Field::contentX: return content.offset.x();
    case AnimProp::Field::contentY: return content.offset.y();
    case AnimProp::Field::contentScale: return content.scale;
    case AnimProp::Field::contentRotation: return content.rotation;
    case AnimProp::Field::strokeWidth: return effects.stroke ? effects.stroke->width : 0;
    case AnimProp::Field::shadowX: return effects.shadow ? effects.shadow->offset.x() : 0;
    case AnimProp::Field::shadowY: return effects.shadow ? effects.shadow->offset.y() : 0;
    case AnimProp::Field::shadowBlur: return effects.shadow ? effects.shadow->blur : 0;
    case AnimProp::Field::glowRadius: return effects.glow ? effects.glow->radius : 0;
    case AnimProp::Field::bevelDepth: return effects.bevel ? effects.bevel->depth : 0;
    case AnimProp::Field::vertex: {
        const int index = prop.vertexIndex();
        if (index < 0 || static_cast<std::size_t>(index) >= shape->vertices.size()) return 0;
        const QPointF& p = shape->vertices[static_cast<std::size_t>(index)].p;
        return prop.isX() ? p.x() : p.y();
    }
    }
    return 0;
}

QuadMapping::Ptr QuadMapping::withBaseValue(const AnimProp& prop, double value) const {
    QuadMapping next = *this;
    BaseWriter writer(next);
    // A refused write answers this very object; an accepted one builds a new layer even when the
    // value equals the old one.
    if (!writer.write(prop, value)) return self();
    return writer.finish();
}

QuadMapping::Ptr QuadMapping::applyKeyframes(Duration t) const {
    if (keyframes.empty()) return self();
    // Each animated property is listed once, so ten opacity keyframes lead to one write. The
    // pointers refer to this layer's keyframes, not to the copy's, and stay valid while the copy
    // is written.
    std::vector<const AnimProp*> props;
    for (const Keyframe& k : keyframes)
        if (std::none_of(props.begin(), props.end(), [&](const AnimProp* p) { return *p == k.prop; }))
            props.push_back(&k.prop);
    QuadMapping next = *this;
    BaseWriter writer(next);
    // A refused write is ignored on purpose of the loop: a keyframe for an absent effect does not
    // hold back the other properties.
    for (const AnimProp* prop : props)
        if (const std::optional<double> value = animatedValue(keyframes, *prop, t)) writer.write(*prop, *value);
    return writer.finish();
}

double QuadMapping::valueAt(const AnimProp& prop, Duration t) const {
    // Falls back to the layer's own field when the keyframes give no value. Clips, groups and
    // modulations play no part in it.
    return animatedValue(keyframes, prop, t).value_or(baseValue(prop));
}

bool QuadMapping::isPropAnimated(const AnimProp& prop) const {
    return std::any_of(keyframes.begin(), keyframes.end(), [&](const Keyframe& k) { return k.prop == prop; });
}

std::optional<Keyframe> QuadMapping::keyframeAt(const AnimProp& prop, Duration t) const {
    // Times are matched through sameTime() instead of ==, and the first match in list order is
    // returned.
    for (const Keyframe& k : keyframes)
        if (k.prop == prop && sameTime(k.time, t)) return k;
    return std::nullopt;
}

QuadMapping::Ptr QuadMapping::withKeyframe(const AnimProp& prop, Duration t, double value) const {
    if (!isFinite(value)) return self();
    return copyWith({.keyframes = setKeyframe(keyframes, prop, t, value)});
}

QuadMapping::Ptr QuadMapping::withModulations(const ModulationEnvelopes& envelopes) const {
    Ptr result = self();
    for (const Modulation& modulation : modulations) {
        if (!modulation.enabled || !envelopes.contains(modulation.id)) continue;
        const AnimProp& prop = modulation.prop;
        // Without this test baseValue() would read 0 for a missing vertex and a value would be
        // computed for nothing. A negative index becomes a huge number in the cast and is skipped
        // as well.
        if (prop.isVertex() && static_cast<std::size_t>(prop.vertexIndex()) >= result->shape->vertices.size()) continue;
        // Reads from the running result, not from this layer, so modulations of one property build
        // on each other. If one brings opacity to 1.3, withBaseValue() stores 1 and the next
        // starts from 1.
        const double value = modulatedValue(modulation, result->baseValue(prop), envelopes[modulation.id]);
        if (!std::isfinite(value)) continue;
        result = result->withBaseValue(prop, value);
    }
    return result;
}

ClipPtr QuadMapping::clipAt(Duration t) const {
    ClipPtr active;
    for (const ClipPtr& clip : clips)
        if (clip->contains(t)) active = clip;
    return active;
}

QuadMapping::Ptr QuadMapping::resolveAt(Duration t) const {
    const Ptr animated = applyKeyframes(t);
    const ClipPtr clip = clipAt(t);
    if (!clip) return animated;
    // Under a clip, a layer opacity without keyframes does not count. With a clip opacity of 0.8
    // and a layer opacity of 0.5, the result is 0.4 when the layer's opacity is keyframed and 0.8
    // when it is not.
    const double layerOpacity = isPropAnimated(AnimProp::opacity()) ? animated->opacity : 1.0;
    return animated->copyWith({.paint = clip->paint, .opacity = clip->opacityAt(t) * layerOpacity});
}

}  // namespace brivon
