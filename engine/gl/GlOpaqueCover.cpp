#include "GlOpaqueCover.h"

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr double designWidth = 1280;
constexpr double designHeight = 720;
// Design pixels a content corner may lie outside its area: no pixel centre reaches that far.
constexpr double contentSlack = 0.01;

bool same(double a, double b) {
    return std::abs(a - b) <= 1e-4;
}

}  // namespace

bool coversOutputOpaquely(const brv_draw_cmd& cmd, const float* vertices, int vertexCount, const GlPlacement& place) {
    if (cmd.kind != BRV_CMD_LAYER || cmd.key || (cmd.argb >> 24) != 0xFF || !(cmd.opacity >= 1) ||
        cmd.image >= 0 || cmd.clip >= 0 || cmd.ellipse || cmd.luma || cmd.vertex_count != 4 ||
        cmd.first_vertex < 0 || cmd.first_vertex > vertexCount - 4 || !vertices)
        return false;
    const float* v = vertices + static_cast<std::ptrdiff_t>(5) * cmd.first_vertex;
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = v[5 * i];
        y[i] = v[5 * i + 1];
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
        // The content point at the corner; inside the area at every corner, inside everywhere.
        const double u = v[5 * i + 2];
        const double w = v[5 * i + 3];
        const double kx = cmd.inv_content[0] * u + cmd.inv_content[1] * w + cmd.inv_content[2];
        const double ky = cmd.inv_content[3] * u + cmd.inv_content[4] * w + cmd.inv_content[5];
        if (!(kx >= -contentSlack && kx <= designWidth + contentSlack && ky >= -contentSlack &&
              ky <= designHeight + contentSlack))
            return false;
    }
    // Corners in order around the rectangle: each side runs along one axis, so the triangles
    // (0, 1, 2) and (0, 2, 3) fill it.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (same(x[i], x[j]) == same(y[i], y[j])) return false;
    }
    const double x0 = *std::min_element(x, x + 4) * place.scale + place.offsetX;
    const double x1 = *std::max_element(x, x + 4) * place.scale + place.offsetX;
    const double y0 = *std::min_element(y, y + 4) * place.scale + place.offsetY;
    const double y1 = *std::max_element(y, y + 4) * place.scale + place.offsetY;
    const auto& [sx, sy, sw, sh] = place.scissor;
    if (sw <= 0 || sh <= 0) return false;
    return x0 <= sx + 0.5 && x1 >= sx + sw - 0.5 && y0 <= sy + 0.5 && y1 >= sy + sh - 0.5;
}

}  // namespace brivon
