// The value, geometry and keyframe operations of the scene controller.
#include "SceneNotifier.h"

#include "model/Finite.h"

#include <QStringList>

#include <algorithm>

namespace brivon {

namespace {

// Negative and past-the-end indexes both fail; a triangle accepts 0 to 2.
bool hasVertex(const QuadMapping& layer, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < layer.shape->vertices.size();
}

// A vertex property of a vertex the outline does not have writes nothing: a quad's fourth corner
// must not become a keyframe of a triangle.
bool fits(const AnimProp& prop, const QuadMapping& layer) {
    return !prop.isVertex() || hasVertex(layer, prop.vertexIndex());
}

}  // namespace

// Flattens an outline into x and y pairs in vertex order, so four corners give eight entries. Only
// positions are carried, which is why callers send curved outlines through setShape instead.
SceneNotifier::Values SceneNotifier::vertexValues(const Shape& shape) {
    Values values;
    values.reserve(shape.vertices.size() * 2);
    for (std::size_t i = 0; i < shape.vertices.size(); ++i) {
        const QPointF& p = shape.vertices[i].p;
        values.emplace_back(AnimProp::vertexX(static_cast<int>(i)), p.x());
        values.emplace_back(AnimProp::vertexY(static_cast<int>(i)), p.y());
    }
    return values;
}

// Writes a list of property values as one change to the layer. Each value becomes either a
// keyframe at the playhead or a new base value, and setLayer is called once at the end, so a whole
// outline moves together.
void SceneNotifier::setValues(const QString& id, const Values& values) {
    QuadMappingPtr layer = editable(id);
    // The whole list is checked before anything is written: a single NaN or infinity rejects all
    // of it, so no half-moved outline can result.
    if (!layer || !std::all_of(values.begin(), values.end(), [](const auto& v) { return isFinite(v.second); })) return;
    const bool rec = recording();
    const Duration t = playhead();
    QStringList names;
    for (const auto& [prop, value] : values) {
        // Each property name enters the key once, in order of first appearance. Moving corner 0
        // and then corner 1 therefore gives two different keys, while repeated moves of one corner
        // share a key.
        if (!names.contains(prop.name())) names << prop.name();
        if (!fits(prop, *layer)) continue;
        // A property that already has keyframes gets another one even when not recording, since a
        // new base value would not show through its animation.
        if (rec || layer->isPropAnimated(prop))
            layer = layer->withKeyframe(prop, t, value);
        else
            layer = layer->withBaseValue(prop, value);
    }
    setLayer(layer, QStringLiteral("values:") + id + QLatin1Char(':') + names.join(QLatin1Char(',')));
}

void SceneNotifier::setValue(const QString& id, const AnimProp& prop, double value) {
    setValues(id, {{prop, value}});
}

void SceneNotifier::setOpacity(const QString& id, double opacity) {
    // This has to come before the clamp, which would turn infinity into a valid 1 that setValues
    // could no longer reject.
    if (!isFinite(opacity)) return;
    setValue(id, AnimProp::opacity(), std::clamp(opacity, 0.0, 1.0));
}

// Adds the same delta to the value each coordinate has at the playhead, so an animated outline
// moves from its position at that time and not from its base one. A delta that is not finite makes
// the sums not finite, and setValues then refuses the list.
void SceneNotifier::translate(const QString& id, const QPointF& delta) {
    const QuadMappingPtr layer = editable(id);
    if (!layer) return;
    const Duration t = playhead();
    Values values;
    for (std::size_t i = 0; i < layer->shape->vertices.size(); ++i) {
        const AnimProp x = AnimProp::vertexX(static_cast<int>(i));
        const AnimProp y = AnimProp::vertexY(static_cast<int>(i));
        values.emplace_back(x, layer->valueAt(x, t) + delta.x());
        values.emplace_back(y, layer->valueAt(y, t) + delta.y());
    }
    setValues(id, values);
}

// Turns a distance in output pixels into a fraction of the output size: 96 pixels on a width of
// 1920 is 0.05. With no vertex, or one the outline lacks, the whole layer moves.
void SceneNotifier::nudge(const QString& id, std::optional<int> vertex, const QPointF& pixels) {
    const QuadMappingPtr layer = editable(id);
    if (!layer) return;
    const QSizeF size = outputSize(*layer);
    // Both sizes are divisors below.
    if (size.width() <= 0 || size.height() <= 0) return;
    const QPointF delta(pixels.x() / size.width(), pixels.y() / size.height());
    if (vertex && hasVertex(*layer, *vertex))
        moveCornerBy(id, *vertex, delta);
    else
        translate(id, delta);
}

// Both coordinates go in one list, so they are accepted or refused together. The range limit of
// moveCornerBy does not apply here.
void SceneNotifier::moveCorner(const QString& id, int vertex, const QPointF& point) {
    setValues(id, {{AnimProp::vertexX(vertex), point.x()}, {AnimProp::vertexY(vertex), point.y()}});
}

void SceneNotifier::moveCornerBy(const QString& id, int vertex, const QPointF& delta) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !hasVertex(*layer, vertex) || !isFinite(delta)) return;
    const Duration t = playhead();
    // The resulting position is limited, not the delta: a corner at 1.4 moved by 0.3 stops at 1.5.
    // The limits let a corner go half an output size past either edge. A corner that already lies
    // beyond them is brought back to the limit by any move.
    const double x = std::clamp(layer->valueAt(AnimProp::vertexX(vertex), t) + delta.x(), -0.5, 1.5);
    const double y = std::clamp(layer->valueAt(AnimProp::vertexY(vertex), t) + delta.y(), -0.5, 1.5);
    moveCorner(id, vertex, QPointF(x, y));
}

// Turns the outline as it stands at the playhead. Coordinates are fractions of the output's width
// and height, so the aspect ratio is handed along to keep the turn from skewing the shape on an
// output that is not square.
void SceneNotifier::rotateShape(const QString& id, double angle, std::optional<QString> key) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !isFinite(angle)) return;
    const QSizeF size = outputSize(*layer);
    // An output of 1920 by 1080 gives about 1.78; a height of zero falls back to 1 to avoid the
    // division.
    const double aspect = size.height() > 0 ? size.width() / size.height() : 1.0;
    const ShapePtr current = layer->resolveAt(playhead())->shape;
    const ShapePtr rotated = current->rotate(angle, aspect);
    // The very outline back: the turn would overflow.
    if (rotated == current) return;
    // vertexValues would lose the curves, so a curved outline replaces the shape as a whole. The
    // given key counts only on that path, because setValues builds its own.
    if (current->hasCurves())
        setShape(id, rotated, key ? key : QStringLiteral("rotate:") + id);
    else
        setValues(id, vertexValues(*rotated));
}

// Takes the same two paths as rotateShape. Without curves only positions are written, so the layer
// keeps its shape kind and vertex count, and values for vertices it does not have are skipped by
// fits.
void SceneNotifier::applyShape(const QString& id, ShapePtr shape, std::optional<QString> key) {
    if (!shape || !isFinite(*shape) || !editable(id)) return;
    if (shape->hasCurves())
        setShape(id, std::move(shape), key);
    else
        setValues(id, vertexValues(*shape));
}

// Replaces the stored shape and leaves the keyframes alone, whether or not recording is on.
void SceneNotifier::setShape(const QString& id, ShapePtr shape, std::optional<QString> key) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !shape) return;
    setLayer(layer->copyWith({.shape = std::move(shape)}), key);
}

// Outlines of a homography kind keep their corner count and are refused; others become a polygon
// first, since the extra vertex may not suit their former kind.
void SceneNotifier::insertVertex(const QString& id, int after, const QPointF& point) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || usesHomography(layer->shape->kind) || !hasVertex(*layer, after) || !isFinite(point)) return;
    const ShapePtr shape = layer->shape->copyWith({.kind = ShapeKind::polygon})->insertVertex(after, point);
    // Keyframes address vertices by index. An insertion shifts the indexes behind it, so a kept
    // keyframe would drive a different corner.
    setLayer(layer->copyWith({.shape = shape, .keyframes = withoutVertexKeyframes(layer->keyframes)}));
}

void SceneNotifier::removeVertex(const QString& id, int vertex) {
    const QuadMappingPtr layer = editable(id);
    // Three vertices are the least an outline may have, so a triangle loses none.
    if (!layer || usesHomography(layer->shape->kind) || layer->shape->vertices.size() <= 3 || !hasVertex(*layer, vertex))
        return;
    setLayer(layer->copyWith({.shape = layer->shape->removeVertex(vertex),
                              .keyframes = withoutVertexKeyframes(layer->keyframes)}));
}

// Swaps the complete vertex in the stored shape, not just its position. Unlike setValues it writes
// no keyframe, even while recording.
void SceneNotifier::updateVertex(const QString& id, int vertex, const Vertex& value, std::optional<QString> key) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !hasVertex(*layer, vertex) || !isFinite(value)) return;
    setLayer(layer->copyWith({.shape = layer->shape->updateVertex(vertex, value)}), key);
}

void SceneNotifier::moveMeshPointBy(const QString& id, int point, const QPointF& delta) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !layer->mesh || point < 0 || static_cast<std::size_t>(point) >= layer->mesh->pointCount() ||
        !isFinite(delta))
        return;
    const MeshWarp& mesh = *layer->mesh;
    // Points are numbered row by row, and a mesh of n columns has n + 1 points in a row. With 4
    // columns, point 7 is column 2 of row 1.
    const int column = point % (mesh.cols + 1);
    const int row = point / (mesh.cols + 1);
    // The four outer corners stay fixed, while other points on the border may move. In a mesh of 4
    // by 4 cells these are points 0, 4, 20 and 24.
    if ((column == 0 || column == mesh.cols) && (row == 0 || row == mesh.rows)) return;
    const QPointF current = mesh.offsets[static_cast<std::size_t>(point)];
    // The limit applies to the accumulated offset, so repeated small moves cannot pass it either.
    const QPointF offset(std::clamp(current.x() + delta.x(), -1.0, 1.0), std::clamp(current.y() + delta.y(), -1.0, 1.0));
    setLayer(layer->copyWith({.mesh = mesh.withOffset(point, offset)}),
             QStringLiteral("mesh:") + id + QLatin1Char(':') + QString::number(point));
}

// Removes the property's keyframe at the playhead if there is one, otherwise adds one holding the
// value the property has there, so that adding it does not change the layer's look at that time.
void SceneNotifier::toggleKeyframe(const QString& id, const AnimProp& prop) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !fits(prop, *layer)) return;
    const Duration t = playhead();
    if (layer->keyframeAt(prop, t)) {
        // Passing the property spares the keyframes of other properties at this time;
        // removeKeyframes leaves it out to drop them all.
        setLayer(layer->copyWith({.keyframes = removeKeyframesAt(layer->keyframes, t, prop)}));
        return;
    }
    track(QStringLiteral("keyframe.add"), {{QStringLiteral("prop"), prop.name()}});
    setLayer(layer->withKeyframe(prop, t, layer->valueAt(prop, t)));
}

void SceneNotifier::clearKeyframes(const QString& id, const AnimProp& prop) {
    const QuadMappingPtr layer = editable(id);
    if (!layer) return;
    // The values at the playhead are settled into the layer before the property's keyframes go.
    // Erasing first would make the property jump back to its older base value.
    const QuadMappingPtr settled = layer->applyKeyframes(playhead());
    std::vector<Keyframe> keyframes = settled->keyframes;
    std::erase_if(keyframes, [&](const Keyframe& k) { return k.prop == prop; });
    setLayer(settled->copyWith({.keyframes = std::move(keyframes)}));
}

void SceneNotifier::removeKeyframes(const QString& id, Duration time) {
    const QuadMappingPtr layer = editable(id);
    if (!layer) return;
    setLayer(layer->copyWith({.keyframes = removeKeyframesAt(layer->keyframes, time)}));
}

// Moves the keyframes of all properties at one time together. A target before zero is taken as
// zero.
void SceneNotifier::moveKeyframes(const QString& id, Duration from, Duration to) {
    const QuadMappingPtr layer = editable(id);
    if (!layer) return;
    to = std::max(to, Duration{0});
    if (sameTime(from, to)) return;
    // A target time held by any other keyframe, of whatever property, refuses the move, so two
    // sets never merge. The keyframes being moved do not count as occupying it.
    const auto taken = std::any_of(layer->keyframes.begin(), layer->keyframes.end(),
                                   [&](const Keyframe& k) { return !sameTime(k.time, from) && sameTime(k.time, to); });
    if (taken) return;
    std::vector<Keyframe> keyframes = layer->keyframes;
    bool moved = false;
    for (Keyframe& k : keyframes)
        if (sameTime(k.time, from)) {
            k.time = to;
            moved = true;
        }
    // Nothing at the source time is an unchanged value: no step.
    if (!moved) return;
    // The move may have carried keyframes past others, so time order is restored; the stable sort
    // keeps the relative order of those sharing a time.
    std::stable_sort(keyframes.begin(), keyframes.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    setLayer(layer->copyWith({.keyframes = std::move(keyframes)}), QStringLiteral("kf-move:") + id);
}

// Gives the easing to each property's keyframe at this time; there is no choice of a single
// property.
void SceneNotifier::setKeyframeEasing(const QString& id, Duration time, Interpolation easing) {
    const QuadMappingPtr layer = editable(id);
    if (!layer) return;
    std::vector<Keyframe> keyframes = layer->keyframes;
    for (Keyframe& k : keyframes)
        if (sameTime(k.time, time)) k.easing = easing;
    setLayer(layer->copyWith({.keyframes = std::move(keyframes)}));
}

}  // namespace brivon
