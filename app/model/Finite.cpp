/*
 * Decides whether model values hold only finite numbers by walking each record down to its
 * doubles. Small records test their own fields, larger ones call those tests for their parts, and
 * the scene test sits at the top. Optional parts are tested only when present. Nothing is stored
 * or changed, so the calls may come in any order.
 */
#include "Finite.h"

#include "Scene.h"
#include "TextPaint.h"

#include <algorithm>

namespace brivon {

namespace {

// Every item passes the test; the items are records or pointers to records.
template <typename Range, typename Test>
bool every(const Range& items, Test test) {
    // True for an empty range, so a layer without keyframes or clips passes; the search stops at
    // the first item that fails.
    return std::all_of(std::begin(items), std::end(items), test);
}

// Gives `every` one plain function to pass: the bare name isFinite is an overload set, from which
// the type Test could not be deduced.
bool finitePoint(const QPointF& point) {
    return isFinite(point);
}

bool finiteVertex(const Vertex& vertex) {
    return isFinite(vertex);
}

// The header declares no isFinite for this type, so a new number in the content transform has to
// be added here.
bool finiteContent(const ContentTransform& content) {
    return isFinite(content.offset) && isFinite(content.scale) && isFinite(content.rotation);
}

// The clip pointer is followed unchecked and must not be null; the clip's paint may be absent.
bool finiteClip(const ClipPtr& clip) {
    return isFinite(clip->opacity) && isFinite(clip->speed) && isFinite(clip->volume) &&
           (!clip->paint || isFinite(*clip->paint));
}

bool finiteOutput(const OutputDefPtr& output) {
    return isFinite(output->resolution) && (!output->reference || isFinite(*output->reference));
}

}  // namespace

bool isFinite(const QPointF& point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

bool isFinite(const QSizeF& size) {
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

// A missing handle counts as finite, so a vertex without handles is judged by its point alone.
bool isFinite(const Vertex& vertex) {
    return isFinite(vertex.p) && (!vertex.inHandle || isFinite(*vertex.inHandle)) &&
           (!vertex.outHandle || isFinite(*vertex.outHandle));
}

bool isFinite(const Shape& shape) {
    return every(shape.vertices, finiteVertex);
}

bool isFinite(const MeshWarp& mesh) {
    return every(mesh.offsets, finitePoint);
}

bool isFinite(const LayerMask& mask) {
    return isFinite(mask.feather) && every(mask.vertices, finiteVertex);
}

bool isFinite(const StrokeEffect& effect) {
    return isFinite(effect.width);
}

bool isFinite(const ShadowEffect& effect) {
    return isFinite(effect.offset) && isFinite(effect.blur);
}

bool isFinite(const GlowEffect& effect) {
    return isFinite(effect.radius);
}

bool isFinite(const BevelEffect& effect) {
    return isFinite(effect.depth);
}

bool isFinite(const LayerEffects& effects) {
    return (!effects.stroke || isFinite(*effects.stroke)) && (!effects.shadow || isFinite(*effects.shadow)) &&
           (!effects.glow || isFinite(*effects.glow)) && (!effects.bevel || isFinite(*effects.bevel));
}

// Only text paint has numbers to test here; a paint of another kind passes.
bool isFinite(const PaintSource& paint) {
    const TextPaint* text = paint.as<TextPaint>();
    return !text || (isFinite(text->size) && isFinite(text->arc));
}

bool isFinite(const Modulation& modulation) {
    return isFinite(modulation.min) && isFinite(modulation.max);
}

// Shape and paint are followed without a check, so a layer must have both, while mask and mesh may
// be absent. Of a keyframe only the value is tested.
bool isFinite(const QuadMapping& layer) {
    return isFinite(*layer.shape) && isFinite(*layer.paint) && isFinite(layer.opacity) && finiteContent(layer.content) &&
           every(layer.keyframes, [](const Keyframe& k) { return isFinite(k.value); }) &&
           (!layer.mask || isFinite(*layer.mask)) && isFinite(layer.effects) && (!layer.mesh || isFinite(*layer.mesh)) &&
           every(layer.clips, finiteClip) &&
           every(layer.modulations, [](const Modulation& m) { return isFinite(m); });
}

bool isFinite(const LayerGroup& group) {
    return isFinite(group.opacity);
}

bool isFinite(const ReferencePhoto& photo) {
    return isFinite(photo.opacity) && every(photo.quad, finitePoint);
}

bool isFinite(const AudioTrack& track) {
    return isFinite(track.volume) && every(track.clips, [](const AudioClipPtr& c) { return isFinite(c->volume); });
}

// Each alignment snapshot keeps lists of points under keys, hence the nested walk: one NaN
// coordinate in one snapshot fails the whole scene.
bool isFinite(const Scene& scene) {
    return every(scene.outputs, finiteOutput) &&
           every(scene.mappings, [](const QuadMappingPtr& layer) { return isFinite(*layer); }) &&
           every(scene.groups, [](const LayerGroupPtr& group) { return isFinite(*group); }) &&
           every(scene.audioTracks, [](const AudioTrackPtr& track) { return isFinite(*track); }) &&
           every(scene.alignments, [](const AlignmentSnapshotPtr& snapshot) {
               return every(snapshot->vertices, [](const auto& entry) { return every(entry.second, finitePoint); });
           });
}

}  // namespace brivon
