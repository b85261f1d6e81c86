#pragma once

// Mesh warps whose grid points sit close to the layer's edge or that the user folded: where a
// renderer once drew far outside the grid. Each renderer's test draws them in white on black and
// counts what lies outside the outer grid line the editor draws.
#include "model/Homography.h"
#include "model/MeshWarp.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <string>
#include <vector>

namespace brivon::testing {

struct MeshEdgeCase {
    std::string name;
    // The layer's quad, normalised: top-left, top-right, bottom-right, bottom-left.
    std::vector<QPointF> corners;
    MeshWarpPtr mesh;

    // The layer's "vertices" and "mesh" values in scene JSON.
    std::string verticesJson() const {
        std::string out = "[";
        for (const QPointF& p : corners)
            out += (out.size() > 1 ? ", [" : "[") + std::to_string(p.x()) + ", " + std::to_string(p.y()) + "]";
        return out + "]";
    }
    std::string meshJson() const {
        std::string offsets = "[";
        for (const QPointF& o : mesh->offsets)
            offsets += (offsets.size() > 1 ? ", [" : "[") + std::to_string(o.x()) + ", " + std::to_string(o.y()) + "]";
        return R"({"cols": )" + std::to_string(mesh->cols) + R"(, "rows": )" + std::to_string(mesh->rows) +
               R"(, "offsets": )" + offsets + "]}";
    }
};

// Grid point (c, r) of a 3 × 3 mesh moved `across` cells along its row (towards column c + 1) and
// `down` cells along its column (towards row r + 1).
inline MeshEdgeCase meshDrag(std::string name, std::vector<QPointF> corners, int c, int r, double across, double down) {
    const MeshWarpPtr flat = MeshWarp::flat(3, 3);
    const std::vector<QPointF> points = flat->points(corners);
    const QPointF at = points[flat->index(c, r)];
    const QPointF way = (points[flat->index(c + 1, r)] - at) * across + (points[flat->index(c, r + 1)] - at) * down;
    // Rounded as the scene's JSON keeps it, so that every renderer reads the same mesh.
    const QPointF offset(std::stod(std::to_string(way.x())), std::stod(std::to_string(way.y())));
    return {std::move(name), std::move(corners), flat->withOffset(flat->index(c, r), offset)};
}

inline std::vector<MeshEdgeCase> meshEdgeCases() {
    const std::vector<QPointF> plain{{0.2, 0.15}, {0.8, 0.15}, {0.8, 0.85}, {0.2, 0.85}};
    const std::vector<QPointF> warped{{0.15, 0.2}, {0.8, 0.1}, {0.85, 0.9}, {0.2, 0.8}};
    return {
        meshDrag("0.75 of a cell down, a little right", plain, 2, 2, 0.15, 0.75),
        meshDrag("0.95 of a cell down", plain, 1, 2, 0, 0.95),
        meshDrag("0.75 of a cell down, a little right, corners warped", warped, 2, 2, 0.15, 0.75),
        meshDrag("0.95 of a cell down, corners warped", warped, 1, 2, 0, 0.95),
        meshDrag("folded by the user: past its diagonal neighbour", plain, 1, 1, 1.6, 1.6),
        meshDrag("folded by the user: past its left neighbour, corners warped", warped, 2, 1, -1.4, 0),
    };
}

// Meshes bent well inside the layer, their cells a fraction of the output: where the cells'
// overlaps would show over see-through content.
inline std::vector<MeshEdgeCase> meshBentCases() {
    const std::vector<QPointF> small{{0.3, 0.3}, {0.6, 0.3}, {0.6, 0.6}, {0.3, 0.6}};
    const std::vector<QPointF> warped{{0.15, 0.2}, {0.8, 0.1}, {0.85, 0.9}, {0.2, 0.8}};
    return {
        meshDrag("small, bent", small, 1, 1, 0.3, -0.2),
        meshDrag("corners warped, bent", warped, 2, 1, -0.3, 0.35),
    };
}

// The outer grid line of the editor's overlay (rows 0 and last, columns 0 and last) as one closed
// outline, in pixels of an output of `size`.
inline QPolygonF outerGridLine(const MeshEdgeCase& c, const QSizeF& size) {
    const std::vector<std::vector<QPointF>> lines = c.mesh->gridLines(c.corners);
    const int rows = c.mesh->rows;
    const int cols = c.mesh->cols;
    QPolygonF outline;
    const auto add = [&](const std::vector<QPointF>& line, bool reversed) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const QPointF& p = line[reversed ? line.size() - 1 - i : i];
            outline << QPointF(p.x() * size.width(), p.y() * size.height());
        }
    };
    add(lines[0], false);
    add(lines[static_cast<std::size_t>(rows + 1 + cols)], false);
    add(lines[static_cast<std::size_t>(rows)], true);
    add(lines[static_cast<std::size_t>(rows + 1)], true);
    return outline;
}

// White inside `outline`; its edge, `margin` pixels either side, drawn in `edge`: white widens
// the mask by the margin, black narrows it.
inline QImage outlineMask(QSize size, const QPolygonF& outline, double margin, Qt::GlobalColor edge) {
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    painter.fillPath(path, Qt::white);
    painter.strokePath(path, QPen(edge, 2 * margin));
    painter.end();
    return mask;
}

struct LitPixels {
    int inside = 0;
    int outside = 0;
};

// Pixels with a channel above 32, within `margin` pixels of `outline` or inside it, and beyond.
inline LitPixels litPixels(const QImage& image, const QPolygonF& outline, double margin) {
    const QImage near = outlineMask(image.size(), outline, margin, Qt::white);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    LitPixels lit;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const uchar* allowed = near.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            if (qRed(line[x]) <= 32 && qGreen(line[x]) <= 32 && qBlue(line[x]) <= 32) continue;
            ++(allowed[x] ? lit.inside : lit.outside);
        }
    }
    return lit;
}

// The darkest and the brightest green of the pixels at least `margin` pixels inside `outline`:
// apart where something is drawn twice, such as the overlaps of a mesh's cells.
struct GreenRange {
    int least = 255;
    int most = 0;
};

inline GreenRange greenInside(const QImage& image, const QPolygonF& outline, double margin) {
    const QImage deep = outlineMask(image.size(), outline, margin, Qt::black);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    GreenRange range;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const uchar* kept = deep.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            if (kept[x] < 255) continue;
            range.least = std::min(range.least, qGreen(line[x]));
            range.most = std::max(range.most, qGreen(line[x]));
        }
    }
    return range;
}

}  // namespace brivon::testing
