/*
 * Bends a layer's four-cornered quad with a grid of offsets. A homography places each grid
 * position on the quad, and a Catmull-Rom spline through the offsets, first across four rows and
 * then down, displaces it. Drawing cells and grid lines both take their positions from
 * meshPointAt, which keeps the splines from folding back between grid points. A MeshWarp is edited
 * by building a new record through make, which enforces the grid's size rules.
 */
#include "MeshWarp.h"

#include "Finite.h"
#include "Geometry.h"
#include "HashCombine.h"
#include "Homography.h"

#include <algorithm>
#include <cmath>

namespace brivon {

MeshWarp::Ptr MeshWarp::make(MeshWarp record) {
    // At least one cell each way: later code divides by cols and rows and clamps to cols - 1.
    record.cols = std::max(record.cols, 1);
    record.rows = std::max(record.rows, 1);
    // Offsets of the wrong count cannot be matched to grid points, so they are all zeroed. The
    // spline code indexes the list without a size check and relies on this.
    if (record.offsets.size() != record.pointCount()) record.offsets.assign(record.pointCount(), QPointF(0, 0));
    return SharedRecord<MeshWarp>::make(std::move(record));
}

bool MeshWarp::isFlat() const {
    return std::all_of(offsets.begin(), offsets.end(), [](const QPointF& p) { return p.x() == 0 && p.y() == 0; });
}

namespace {

QPointF catmullRom(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Gives p1 at t = 0 and p2 at t = 1. Halfway it is (-p0 + 9·p1 + 9·p2 - p3) / 16, so 0, 0, 8,
    // 0 gives 4.5.
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
}

double catmullRom1(double p0, double p1, double p2, double p3, double t) {
    return catmullRom(QPointF(p0, 0), QPointF(p1, 0), QPointF(p2, 0), QPointF(p3, 0), t).x();
}

// Whether the cubic Hermite segment rising by d with end tangents m1 and m2 (t in 0..1) never
// turns back: its derivative keeps the sign of d, and a flat one stays flat.
bool hermiteIsMonotone(double d, double m1, double m2) {
    if (d == 0) return m1 == 0 && m2 == 0;
    const double s = d > 0 ? 1 : -1;
    // The tangents are the derivative at the two ends; one against the direction of d already
    // means turning back.
    if (s * m1 < 0 || s * m2 < 0) return false;
    // Derivative: m1 + b·t + a·t², lowest (times s) at t = -b / 2a when that lies inside.
    const double a = 3 * (m1 + m2 - 2 * d);
    const double b = 2 * (3 * d - 2 * m1 - m2);
    // The derivative, times s, has no dip between the ends, and both ends were just found not to
    // be negative.
    if (s * a <= 0) return true;
    const double at = -b / (2 * a);
    if (!(at > 0 && at < 1)) return true;
    // For d = 1 and both tangents 4, the derivative at t = 0.5 is 4 - 9 + 4.5 = -0.5, which fails;
    // with tangents of 3 it is exactly 0, which passes.
    return s * (m1 + b * at + a * at * at) >= 0;
}

// The Catmull-Rom spline through o0 … o3 between o1 and o2, for one coordinate of offsets drawn
// over a base that runs from baseA to baseB. Where the drawn position (base plus offset) would
// leave the span between its two grid points or turn back within it, the segment's tangents are
// cut down until it runs straight through; elsewhere the plain spline.
double boundedSpline(double o0, double o1, double o2, double o3, double baseA, double baseB, double t) {
    // The ends return the stored offsets exactly, so neighbouring segments meet without rounding
    // differences.
    if (t == 0) return o1;
    if (t == 1) return o2;
    const double plain = catmullRom1(o0, o1, o2, o3, t);
    const double slope = baseB - baseA;
    const double a = baseA + o1;
    const double d = baseB + o2 - a;
    // Adding the base's slope makes these tangents of the drawn position, not of the offset. With
    // a base from 0 to 100 and offsets 0, 0, -90, 0, d is 10 and the tangents are 55 and 100; the
    // derivative dips to -25, so the segment needs bounding.
    double m1 = (o2 - o0) / 2 + slope;
    double m2 = (o3 - o1) / 2 + slope;
    if (!std::isfinite(d) || !std::isfinite(m1) || !std::isfinite(m2) || hermiteIsMonotone(d, m1, m2)) return plain;
    // The tangents turned back are laid flat, then both shortened by the least share that makes
    // the segment run straight through, so that the drawing changes smoothly as a point moves.
    m1 = d > 0 ? std::max(m1, 0.0) : std::min(m1, 0.0);
    m2 = d > 0 ? std::max(m2, 0.0) : std::min(m2, 0.0);
    double keep = 1;
    if (!hermiteIsMonotone(d, m1, m2)) {
        // Zero tangents always pass the test, so low starts on the passing side and keep on the
        // failing one. For d = 1 and tangents of 4, the halving closes in on 0.75, which makes
        // them 3.
        double low = 0;
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + keep) / 2;
            (hermiteIsMonotone(d, m1 * mid, m2 * mid) ? low : keep) = mid;
        }
        // Takes the end that passed the test, not the one that failed. When d is 0 no positive
        // share passes, so this is 0 and the segment stays flat.
        keep = low;
    }
    m1 *= keep;
    m2 *= keep;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double drawn = a + m1 * t + (3 * d - 2 * m1 - m2) * t2 + (m1 + m2 - 2 * d) * t3;
    // Takes the straight run of the base off again, because the caller expects an offset.
    return drawn - (baseA + slope * t);
}

QPointF boundedSpline(const std::array<QPointF, 4>& o, const QPointF& baseA, const QPointF& baseB, double t) {
    return {boundedSpline(o[0].x(), o[1].x(), o[2].x(), o[3].x(), baseA.x(), baseB.x(), t),
            boundedSpline(o[0].y(), o[1].y(), o[2].y(), o[3].y(), baseA.y(), baseB.y(), t)};
}

// A grid position clamped into [0, last], with a non-finite one taken as 0.
double clampedPosition(double value, int last) {
    // std::clamp would let a NaN through, and converting that to int in SplineCell is undefined.
    return std::isfinite(value) ? std::clamp(value, 0.0, static_cast<double>(last)) : 0.0;
}

// Where a grid position falls: the grid cell (c0, r0) holding it, its fractions across that
// cell, and the offset of any grid point, clamped onto the grid.
struct SplineCell {
    SplineCell(const std::vector<QPointF>& offsets, int cols, int rows, double u, double v)
        : offsets(offsets), cols(cols), rows(rows) {
        u = clampedPosition(u, cols);
        v = clampedPosition(v, rows);
        // The far edge belongs to the last cell: with 4 columns, u = 4 gives c0 = 3 and fu = 1,
        // not a cell past the grid.
        c0 = std::clamp(static_cast<int>(std::floor(u)), 0, cols - 1);
        r0 = std::clamp(static_cast<int>(std::floor(v)), 0, rows - 1);
        fu = std::clamp(u - c0, 0.0, 1.0);
        fv = std::clamp(v - r0, 0.0, 1.0);
    }
    const QPointF& at(int c, int r) const {
        // Neighbours outside the grid repeat the border point. Points run row by row, cols + 1 to
        // a row: on a 2 × 2 mesh, column 1 of row 2 is 1 + 2·3 = 7.
        return offsets[static_cast<std::size_t>(std::clamp(c, 0, cols) + std::clamp(r, 0, rows) * (cols + 1))];
    }

    // Held by reference, so the vector must outlive the cell.
    const std::vector<QPointF>& offsets;
    int cols, rows;
    int c0 = 0, r0 = 0;
    double fu = 0, fv = 0;
};

bool allFinite(const std::array<QPointF, 4>& points) {
    return std::all_of(points.begin(), points.end(), [](const QPointF& p) { return isFinite(p); });
}

// The homography of the layer's four vertices, when they make a drawable quad.
std::optional<Homography> cornerHomography(const std::vector<QPointF>& corners) {
    const std::optional<Quad> quad = quadOf(corners);
    return quad ? unitSquareToQuad(*quad) : std::nullopt;
}

}  // namespace

MeshWarp::Ptr MeshWarp::withOffset(int index, const QPointF& offset) const {
    if (index < 0 || static_cast<std::size_t>(index) >= pointCount() || !isFinite(offset)) return self();
    const int c = index % (cols + 1);
    const int r = index / (cols + 1);
    // The four outer corners stay pinned to the layer's vertices; a request to move one returns
    // the record unchanged.
    if ((c == 0 || c == cols) && (r == 0 || r == rows)) return self();
    MeshWarp next = *this;
    next.offsets[static_cast<std::size_t>(index)] = offset;
    return make(std::move(next));
}

MeshWarp::Ptr MeshWarp::resized(int newCols, int newRows) const {
    newCols = std::clamp(newCols, minCells, maxCells);
    newRows = std::clamp(newRows, minCells, maxCells);
    if (newCols == cols && newRows == rows) return self();
    const auto old = [this](int c, int r) {
        return offsets[static_cast<std::size_t>(index(std::min(c, cols), std::min(r, rows)))];
    };
    MeshWarp next{.cols = newCols, .rows = newRows};
    next.offsets.reserve(next.pointCount());
    for (int i = 0; i <= newRows; ++i) {
        for (int j = 0; j <= newCols; ++j) {
            // The new grid point's position in old grid units: going from 2 to 4 columns, new
            // column 1 lies at 0.5, so it takes half of old columns 0 and 1. The blend is
            // bilinear, not the spline, so the curve between points may change slightly.
            const double x = std::clamp(static_cast<double>(j) / newCols * cols, 0.0, static_cast<double>(cols));
            const double y = std::clamp(static_cast<double>(i) / newRows * rows, 0.0, static_cast<double>(rows));
            const int gx = std::clamp(static_cast<int>(std::floor(x)), 0, cols - 1);
            const int gy = std::clamp(static_cast<int>(std::floor(y)), 0, rows - 1);
            const double fx = x - gx;
            const double fy = y - gy;
            next.offsets.push_back((old(gx, gy) * (1 - fx) + old(gx + 1, gy) * fx) * (1 - fy) +
                                   (old(gx, gy + 1) * (1 - fx) + old(gx + 1, gy + 1) * fx) * fy);
        }
    }
    // Keeps the corners on the layer's vertices even if the old record, which make does not check
    // for this, had offsets there.
    for (const int corner : {0, newCols, next.index(0, newRows), next.index(newCols, newRows)})
        next.offsets[static_cast<std::size_t>(corner)] = QPointF(0, 0);
    return make(std::move(next));
}

std::vector<QPointF> MeshWarp::points(const std::vector<QPointF>& corners) const {
    const std::optional<Homography> h = cornerHomography(corners);
    // Corners that make no drawable quad give an empty list, here and in subCells and gridLines;
    // callers must not expect pointCount() entries.
    if (!h) return {};
    std::vector<QPointF> result;
    result.reserve(pointCount());
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c)
            result.push_back(applyHomography(*h, QPointF(static_cast<double>(c) / cols, static_cast<double>(r) / rows)) +
                             offsets[static_cast<std::size_t>(index(c, r))]);
    return result;
}

QPointF MeshWarp::offsetAt(double u, double v) const {
    // The plain spline, without the bounding that drawing applies, so it can differ from the
    // displacement seen on screen.
    return meshOffsetAt(offsets, cols, rows, u, v);
}

int MeshWarp::subdivisions() const {
    // Larger grids get fewer pieces per cell: 3 cells on the longer side give 4, 5 give 2, and 7
    // or more give 1.
    return std::clamp(12 / std::max(cols, rows), 1, 4);
}

std::vector<MeshCell> MeshWarp::subCells(const std::vector<QPointF>& corners) const {
    const std::optional<Homography> h = cornerHomography(corners);
    if (!h) return {};
    return meshCells(*h, offsets, cols, rows);
}

QPointF meshPointAt(const Homography& h, const std::vector<QPointF>& offsets, int cols, int rows, double u, double v) {
    const QPointF base = applyHomography(h, QPointF(u / cols, v / rows));
    const SplineCell cell(offsets, cols, rows, u, v);
    const int c0 = cell.c0, r0 = cell.r0;
    const double fu = cell.fu, fv = cell.fv;
    // SplineCell clamped its own copies; grid() below needs the same clamped u to agree with c0
    // and fu.
    u = clampedPosition(u, cols);
    const auto at = [&cell](int c, int r) { return cell.at(c, r); };
    // The undisplaced place of a grid position, as the base for bounding. The row is clamped just
    // as SplineCell::at clamps it, so offset and base belong to the same point.
    const auto grid = [&](double c, int r) {
        return applyHomography(h, QPointF(c / cols, static_cast<double>(std::clamp(r, 0, rows)) / rows));
    };
    std::array<QPointF, 4> across;
    // Splines the rows r0 - 1 to r0 + 2 across at fu; the four results become the control offsets
    // for the pass down.
    for (int k = 0; k < 4; ++k) {
        const int r = r0 - 1 + k;
        across[static_cast<std::size_t>(k)] = boundedSpline({at(c0 - 1, r), at(c0, r), at(c0 + 1, r), at(c0 + 2, r)},
                                                            grid(c0, r), grid(c0 + 1, r), fu);
    }
    // The pass down runs between the base points of rows r0 and r0 + 1 at this same u, hence the
    // fractional column.
    return base + boundedSpline(across, grid(u, r0), grid(u, r0 + 1), fv);
}

QPointF meshOffsetAt(const std::vector<QPointF>& offsets, int cols, int rows, double u, double v) {
    const SplineCell cell(offsets, cols, rows, u, v);
    std::array<QPointF, 4> across;
    for (int k = 0; k < 4; ++k) {
        const int r = cell.r0 - 1 + k;
        across[static_cast<std::size_t>(k)] = catmullRom(cell.at(cell.c0 - 1, r), cell.at(cell.c0, r),
                                                         cell.at(cell.c0 + 1, r), cell.at(cell.c0 + 2, r), cell.fu);
    }
    return catmullRom(across[0], across[1], across[2], across[3], cell.fv);
}

std::vector<MeshCell> meshCells(const Homography& h, const std::vector<QPointF>& offsets, int cols, int rows) {
    // The same formula as MeshWarp::subdivisions(); change both together. A 3 × 2 mesh gets s = 4,
    // so 12 × 8 cells over 13 × 9 points.
    const int s = std::clamp(12 / std::max(cols, rows), 1, 4);
    const int nR = s * rows;
    const int nC = s * cols;
    std::vector<QPointF> grid;
    grid.reserve(static_cast<std::size_t>(nR + 1) * static_cast<std::size_t>(nC + 1));
    for (int i = 0; i <= nR; ++i) {
        for (int j = 0; j <= nC; ++j) {
            const double u = static_cast<double>(j) / s;
            const double v = static_cast<double>(i) / s;
            // Each point is computed once and shared by the cells around it, so their corners
            // coincide exactly.
            grid.push_back(meshPointAt(h, offsets, cols, rows, u, v));
        }
    }
    const auto point = [&](int i, int j) { return grid[static_cast<std::size_t>(i * (nC + 1) + j)]; };
    std::vector<MeshCell> cells;
    cells.reserve(static_cast<std::size_t>(nR) * static_cast<std::size_t>(nC));
    for (int i = 0; i < nR; ++i) {
        for (int j = 0; j < nC; ++j) {
            MeshCell cell{.rect = QRectF(QPointF(static_cast<double>(j) / nC, static_cast<double>(i) / nR),
                                         QPointF(static_cast<double>(j + 1) / nC, static_cast<double>(i + 1) / nR)),
                          .points = {point(i, j), point(i, j + 1), point(i + 1, j + 1), point(i + 1, j)}};
            // Cells with a non-finite corner are left out, so a cell's place in the result does
            // not give its row and column.
            if (allFinite(cell.points)) cells.push_back(cell);
        }
    }
    return cells;
}

std::vector<std::vector<QPointF>> MeshWarp::gridLines(const std::vector<QPointF>& corners) const {
    const std::optional<Homography> h = cornerHomography(corners);
    if (!h) return {};
    std::vector<std::vector<QPointF>> lines;
    const auto add = [&lines](std::vector<QPointF> line) {
        // One non-finite point drops the whole line, so the result may hold fewer lines than the
        // grid has.
        if (std::all_of(line.begin(), line.end(), [](const QPointF& p) { return isFinite(p); }))
            lines.push_back(std::move(line));
    };
    for (int r = 0; r <= rows; ++r) {
        std::vector<QPointF> line;
        // Eight steps per cell, both ends included; every eighth point falls on a grid point.
        for (int k = 0; k <= 8 * cols; ++k) {
            const double u = k / 8.0;
            line.push_back(meshPointAt(*h, offsets, cols, rows, u, r));
        }
        add(std::move(line));
    }
    for (int c = 0; c <= cols; ++c) {
        std::vector<QPointF> line;
        for (int k = 0; k <= 8 * rows; ++k) {
            const double v = k / 8.0;
            line.push_back(meshPointAt(*h, offsets, cols, rows, c, v));
        }
        add(std::move(line));
    }
    return lines;
}

bool MeshWarp::operator==(const MeshWarp& other) const {
    return cols == other.cols && rows == other.rows &&
           std::equal(offsets.begin(), offsets.end(), other.offsets.begin(), other.offsets.end(), samePoint);
}

std::size_t MeshWarp::hash() const {
    // Covers the same fields as operator==, so that meshes that compare equal hash alike; a field
    // added to one belongs in the other.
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
