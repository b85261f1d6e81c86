#pragma once

#include "Finite.h"

#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>
#include <vector>

// Projective arithmetic between a layer's unit square and its four corners on the output.
namespace brivon {

// Nine numbers h0 … h8, row-major: (x, y) ↦ ((h0·x + h1·y + h2) / w, (h3·x + h4·y + h5) / w)
// with w = h6·x + h7·y + h8.
using Homography = std::array<double, 9>;

// The images of the unit-square corners (0, 0), (1, 0), (1, 1), (0, 1), in that order.
using Quad = std::array<QPointF, 4>;

// A 4 × 4 canvas transform, column by column; z passes through unchanged.
using Matrix4 = std::array<double, 16>;

// The first four points as a quad; none for any other count.
std::optional<Quad> quadOf(const std::vector<QPointF>& points);

// The homography taking the unit square onto the quad. None for a degenerate quad (p1, p2 and p3
// on one line while the quad is no parallelogram: the denominator of the projective terms is 0, or
// at most `minDenominator` in magnitude) or one whose numbers overflow: such a layer cannot be
// drawn, and nothing non-finite leaves here.
std::optional<Homography> unitSquareToQuad(const Quad& quad, double minDenominator = 0);

// The quad has a homography, and drawing through it would leave the quad: crossed or concave
// corners, or a corner on the vanishing line, put part of the unit square beyond that line, and
// its image then fills the output outside the outline. Such a quad is drawn as the polygon of its
// outline; one without a homography (three collinear corners) is not drawn at all.
bool drawsBeyondOutline(const Quad& quad);

// None when the determinant is below 1e-12 in magnitude or the inverse does not come out finite.
// The result is not renormalised.
std::optional<Homography> invertHomography(const Homography& h);

// Plain arithmetic: a point on the vanishing line gives a non-finite point.
QPointF applyHomography(const Homography& h, const QPointF& point);

Homography mulHomography(const Homography& a, const Homography& b);

// By rows (h0, h1, 0, h2), (h3, h4, 0, h5), (0, 0, 1, 0), (h6, h7, 0, h8).
Matrix4 homographyToMatrix4(const Homography& h);

// Maps the rectangle (0, 0)–(width, height) onto the quad, given in the transform's output space;
// none when the quad is degenerate or the rectangle has no area.
std::optional<Matrix4> quadTransform(const Quad& quad, double width, double height);

// Draws a photo so that the part inside `quad` (normalised to the photo) fills the canvas; none
// when the quad's homography has no inverse or a size has no area.
std::optional<Matrix4> photoToCanvasMatrix(const Quad& quad, const QSizeF& photoSize, const QSizeF& canvasSize);

}  // namespace brivon
