/*
 * Builds the projective maps that carry a unit square onto four corners, and the canvas matrices
 * made from them. unitSquareToQuad is the base: the outline test and both matrix builders start
 * from its result and stop when it gives none. Functions with an optional result check for NaN and
 * infinity once, after the arithmetic, so a division before that may overflow without harm.
 */
#include "Homography.h"

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

template <std::size_t N>
bool allFinite(const std::array<double, N>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

template <std::size_t N>
std::optional<std::array<double, N>> finiteOrNone(const std::array<double, N>& values) {
    if (!allFinite(values)) return std::nullopt;
    return values;
}

Homography scaling(double sx, double sy) {
    return {sx, 0, 0, 0, sy, 0, 0, 0, 1};
}

}  // namespace

std::optional<Quad> quadOf(const std::vector<QPointF>& points) {
    if (points.size() != 4) return std::nullopt;
    return Quad{points[0], points[1], points[2], points[3]};
}

std::optional<Homography> unitSquareToQuad(const Quad& quad, double minDenominator) {
    const double x0 = quad[0].x(), y0 = quad[0].y();
    const double x1 = quad[1].x(), y1 = quad[1].y();
    const double x2 = quad[2].x(), y2 = quad[2].y();
    const double x3 = quad[3].x(), y3 = quad[3].y();
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    double g = 0;
    double h = 0;
    // The alternating corner sums vanish for a parallelogram, which needs no projective terms: g
    // and h stay 0 and the map is affine. The unit square itself gives the identity.
    if (!(std::abs(sx) < 1e-12 && std::abs(sy) < 1e-12)) {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        // Negated so that a NaN denominator is refused as well.
        if (!(std::abs(den) > minDenominator)) return std::nullopt;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    return finiteOrNone(Homography{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1});
}

bool drawsBeyondOutline(const Quad& quad) {
    const std::optional<Homography> h = unitSquareToQuad(quad);
    if (!h) return false;
    // The denominator (1 at the origin) is linear over the square: its corners settle whether it
    // keeps one sign. A corner within rounding of the vanishing line counts as on it.
    const Homography& m = *h;
    // The denominator at (0, 0), (1, 0), (1, 1) and (0, 1). The concave quad (0, 0), (1, 0),
    // (0.25, 0.25), (0, 1) has g = h = -1.5, so the values are 1, -0.5, -2 and -0.5: the sign
    // changes and the answer is true.
    const std::array<double, 4> w{m[8], m[6] + m[8], m[6] + m[7] + m[8], m[7] + m[8]};
    const auto [low, high] = std::minmax_element(w.begin(), w.end());
    // The first corner contributes 1, so the largest value is positive and the limit grows with
    // it.
    return !(*low > 1e-9 * *high);
}

std::optional<Homography> invertHomography(const Homography& m) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Written so that a NaN determinant is refused too.
    if (!(std::abs(det) >= 1e-12)) return std::nullopt;
    // The transposed cofactors, each divided by the determinant.
    return finiteOrNone(Homography{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                                   (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                                   (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                                   (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                                   (m[0] * m[4] - m[1] * m[3]) / det});
}

QPointF applyHomography(const Homography& m, const QPointF& p) {
    const double w = m[6] * p.x() + m[7] * p.y() + m[8];
    return {(m[0] * p.x() + m[1] * p.y() + m[2]) / w, (m[3] * p.x() + m[4] * p.y() + m[5]) / w};
}

// The product applies b first and a second, so swapping the arguments gives another map.
Homography mulHomography(const Homography& a, const Homography& b) {
    Homography r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

// h6 and h7 land at indices 3 and 7, in the bottom row, so x and y feed the final division by w
// and z does not.
Matrix4 homographyToMatrix4(const Homography& h) {
    // Column by column.
    return {h[0], h[3], 0, h[6], h[1], h[4], 0, h[7], 0, 0, 1, 0, h[2], h[5], 0, h[8]};
}

std::optional<Matrix4> quadTransform(const Quad& quad, double width, double height) {
    const std::optional<Homography> h = unitSquareToQuad(quad);
    if (!h) return std::nullopt;
    Homography scaled = *h;
    // Scaling the first two columns lets the map take rectangle coordinates: with a width of 1280,
    // x = 1280 acts as 1 on the unit square. A zero width or height leaves infinity or NaN here,
    // which the check below refuses.
    for (int row = 0; row < 3; ++row) {
        scaled[row * 3] /= width;
        scaled[row * 3 + 1] /= height;
    }
    if (!allFinite(scaled)) return std::nullopt;
    return homographyToMatrix4(scaled);
}

std::optional<Matrix4> photoToCanvasMatrix(const Quad& quad, const QSizeF& photoSize, const QSizeF& canvasSize) {
    const std::optional<Homography> h = unitSquareToQuad(quad);
    if (!h) return std::nullopt;
    const std::optional<Homography> inverse = invertHomography(*h);
    if (!inverse) return std::nullopt;
    const Homography photoToUnit = scaling(1 / photoSize.width(), 1 / photoSize.height());
    // Read from right to left: photo pixels become fractions of the photo, the inverse takes the
    // quad to the unit square, and the last scaling spreads that square over the canvas. The
    // quad's first corner therefore lands at (0, 0).
    const Homography result =
        mulHomography(scaling(canvasSize.width(), canvasSize.height()), mulHomography(*inverse, photoToUnit));
    if (!allFinite(result)) return std::nullopt;
    return homographyToMatrix4(result);
}

}  // namespace brivon
