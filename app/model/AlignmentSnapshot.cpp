/*
 * Looks up a layer's saved points by walking the pairs in order.
 */
#include "AlignmentSnapshot.h"

namespace brivon {

const std::vector<QPointF>* AlignmentSnapshot::verticesOf(const QString& layerId) const {
    // The pointer returned leads into this snapshot and is valid only while the snapshot lives.
    for (const auto& [id, points] : vertices)
        if (id == layerId) return &points;
    return nullptr;
}

}  // namespace brivon
