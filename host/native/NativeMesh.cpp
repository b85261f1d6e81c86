/*
 * Reads a warp grid from JSON and answers offsets and drawing cells from it. What parse returns is
 * well formed, but the fields are public, so both queries check the sizes again before handing the
 * grid to the shared mesh functions, which index the offsets by them.
 */
#include "NativeMesh.h"

#include "NativeJson.h"
#include "NativeScene.h"
#include "model/MeshWarp.h"

#include <algorithm>

namespace brivon {

std::optional<NativeMesh> NativeMesh::parse(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const NativeJson fields(value);
    // Clamped while still 64-bit, so that no size is cut short first.
    const auto size = [&fields](const char* key) {
        // A size of 20 becomes 12, 0 becomes 1 and a missing one 3.
        return static_cast<int>(std::clamp<qint64>(fields.integer(key, 3), minCells, maxCells));
    };
    NativeMesh mesh{.cols = size("cols"), .rows = size("rows")};
    // One more point than cells each way: 3 × 3 cells have 16 points.
    const std::size_t points = static_cast<std::size_t>(mesh.cols + 1) * static_cast<std::size_t>(mesh.rows + 1);
    mesh.offsets.assign(points, QPointF(0, 0));
    const Json* offsets = fields.find("offsets");
    const auto lists = offsets ? NativeJson::numberListsOf(*offsets) : std::nullopt;
    if (lists && lists->size() == points) {
        for (std::size_t i = 0; i < points; ++i) {
            const std::vector<double>& entry = (*lists)[i];
            // A short entry is filled up with zero: [0.1] gives (0.1, 0).
            mesh.offsets[i] = QPointF(entry.empty() ? 0 : entry[0], entry.size() < 2 ? 0 : entry[1]);
        }
    }
    return mesh;
}

bool NativeMesh::isWellFormed() const {
    return cols >= minCells && cols <= maxCells && rows >= minCells && rows <= maxCells &&
           offsets.size() == static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rows + 1);
}

QPointF NativeMesh::offsetAt(double u, double v) const {
    if (!isWellFormed()) return QPointF(0, 0);
    return meshOffsetAt(offsets, cols, rows, u, v);
}

std::vector<MeshCell> NativeMesh::subCells(const std::vector<QPointF>& corners) const {
    if (!isWellFormed()) return {};
    const std::optional<NativeScene::Homography> h = NativeScene::homography(corners);
    if (!h) return {};
    const NativeScene::Homography& c = *h;
    // The homography has eight coefficients; the ninth is fixed at 1.
    return meshCells(brivon::Homography{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 1}, offsets, cols, rows);
}

}  // namespace brivon
