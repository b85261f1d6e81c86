#include "MeshWarp.h"

#include "Geometry.h"
#include "HashCombine.h"

#include <algorithm>

namespace brivon {

MeshWarp::Ptr MeshWarp::make(MeshWarp record) {
    record.cols = std::max(record.cols, 1);
    record.rows = std::max(record.rows, 1);
    if (record.offsets.size() != record.pointCount()) record.offsets.assign(record.pointCount(), QPointF(0, 0));
    return SharedRecord<MeshWarp>::make(std::move(record));
}

bool MeshWarp::isFlat() const {
    return std::all_of(offsets.begin(), offsets.end(), [](const QPointF& p) { return p.x() == 0 && p.y() == 0; });
}

bool MeshWarp::operator==(const MeshWarp& other) const {
    return cols == other.cols && rows == other.rows &&
           std::equal(offsets.begin(), offsets.end(), other.offsets.begin(), other.offsets.end(), samePoint);
}

std::size_t MeshWarp::hash() const {
    std::size_t seed = 0;
    hashCombine(seed, cols);
    hashCombine(seed, rows);
    for (const QPointF& p : offsets) {
        // +0.0 so that -0.0, which compares equal, hashes alike.
        hashCombine(seed, p.x() + 0.0);
        hashCombine(seed, p.y() + 0.0);
    }
    return seed;
}

}  // namespace brivon
