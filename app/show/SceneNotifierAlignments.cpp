// The alignment snapshot operations of the scene controller.
#include "SceneNotifier.h"

#include "EditorClock.h"
#include "l10n/AppLocalizations.h"

#include <QDateTime>

#include <algorithm>

namespace brivon {

namespace {

// The number is written in base 36, so 36 milliseconds gives "al-10". The text depends on the
// millisecond alone, which is why saveAlignment must check for a clash itself.
QString snapshotId(qint64 millis) {
    return QStringLiteral("al-") + QString::number(millis, 36);
}

}  // namespace

// Records the points of each layer's own shape under the layer's id and returns the new snapshot's
// id. The playhead is not consulted, so the points come from the stored outline and not from
// keyframed positions.
QString SceneNotifier::saveAlignment(const QString& name) {
    const ScenePtr scene = state();
    const qint64 now = ref().read(editorClockProvider)->wallMillis();
    // Two saves within one millisecond still get ids of their own.
    qint64 millis = now;
    const auto taken = [&](const QString& id) {
        return std::any_of(scene->alignments.begin(), scene->alignments.end(), [&](const AlignmentSnapshotPtr& a) { return a->id == id; });
    };
    while (taken(snapshotId(millis))) ++millis;

    // Only the id uses the bumped millisecond; the creation time keeps the clock's real reading.
    AlignmentSnapshot snapshot{.id = snapshotId(millis),
                               .name = name.trimmed(),
                               .createdAt = QDateTime::fromMSecsSinceEpoch(now)};
    if (snapshot.name.isEmpty()) snapshot.name = l10n().defaultAlignmentName(static_cast<int>(scene->alignments.size()) + 1);
    snapshot.vertices.reserve(scene->mappings.size());
    for (const QuadMappingPtr& layer : scene->mappings) snapshot.vertices.emplace_back(layer->id, layer->shape->points());

    std::vector<AlignmentSnapshotPtr> alignments = scene->alignments;
    alignments.push_back(AlignmentSnapshot::make(std::move(snapshot)));
    // The id is copied out here because the list is moved away by the next statement.
    const QString id = alignments.back()->id;
    set(scene->copyWith({.alignments = std::move(alignments)}));
    return id;
}

// Puts saved points back on the layers that still exist, matched by id. Layers without an entry in
// the snapshot stay as they are, and removed layers are not recreated.
void SceneNotifier::applyAlignment(const QString& snapshotId) {
    const ScenePtr scene = state();
    const auto found = std::find_if(scene->alignments.begin(), scene->alignments.end(),
                                    [&](const AlignmentSnapshotPtr& a) { return a->id == snapshotId; });
    if (found == scene->alignments.end()) return;
    const AlignmentSnapshot& snapshot = **found;
    std::vector<QuadMappingPtr> layers = scene->mappings;
    for (QuadMappingPtr& layer : layers) {
        const std::vector<QPointF>* points = snapshot.verticesOf(layer->id);
        // Points pair with vertices by index, so the counts must agree: four saved points are not
        // laid on an outline that now has five vertices.
        if (!points || points->size() != layer->shape->vertices.size()) continue;
        std::vector<Vertex> vertices = layer->shape->vertices;
        // Only the position is overwritten; whatever else a vertex holds comes from the layer's
        // present shape.
        for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i].p = (*points)[i];
        layer = layer->copyWith({.shape = layer->shape->copyWith({.vertices = std::move(vertices)}),
                                 .keyframes = withoutVertexKeyframes(layer->keyframes)});
    }
    set(scene->copyWith({.mappings = std::move(layers)}));
}

void SceneNotifier::renameAlignment(const QString& snapshotId, const QString& name) {
    std::vector<AlignmentSnapshotPtr> alignments = state()->alignments;
    const auto found = std::ranges::find_if(alignments, [&](const AlignmentSnapshotPtr& a) { return a->id == snapshotId; });
    // Removed meanwhile: nothing is renamed and no step recorded.
    if (found == alignments.end()) return;
    *found = (*found)->copyWith({.name = name.trimmed()});
    set(state()->copyWith({.alignments = std::move(alignments)}));
}

// Layers keep their outlines, since applyAlignment copied the points into them.
void SceneNotifier::deleteAlignment(const QString& snapshotId) {
    std::vector<AlignmentSnapshotPtr> alignments = state()->alignments;
    std::erase_if(alignments, [&](const AlignmentSnapshotPtr& a) { return a->id == snapshotId; });
    set(state()->copyWith({.alignments = std::move(alignments)}));
}

}  // namespace brivon
