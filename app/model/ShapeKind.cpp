/*
 * Gives the outline kinds their document names and translated labels, and picks the ones drawn
 * through a homography. Reading a name back compares it with what shapeKindName writes, so the
 * spelling is kept in one place.
 */
#include "ShapeKind.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

bool usesHomography(ShapeKind kind) {
    return kind == ShapeKind::quad || kind == ShapeKind::ellipse;
}

QString shapeKindName(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::quad: return QStringLiteral("quad");
    case ShapeKind::triangle: return QStringLiteral("triangle");
    case ShapeKind::ellipse: return QStringLiteral("ellipse");
    case ShapeKind::polygon: return QStringLiteral("polygon");
    }
    return {};
}

std::optional<ShapeKind> shapeKindByName(const QString& name) {
    // A kind left out of this list would still be written but never read back. The comparison is
    // case sensitive: "Quad" finds nothing.
    for (ShapeKind kind : {ShapeKind::quad, ShapeKind::triangle, ShapeKind::ellipse, ShapeKind::polygon})
        if (shapeKindName(kind) == name) return kind;
    return std::nullopt;
}

QString shapeKindLabel(ShapeKind kind, const AppLocalizations& l10n) {
    switch (kind) {
    case ShapeKind::quad: return l10n.shapeKindQuad();
    case ShapeKind::triangle: return l10n.shapeKindTriangle();
    case ShapeKind::ellipse: return l10n.shapeKindEllipse();
    case ShapeKind::polygon: return l10n.shapeKindPolygon();
    }
    return {};
}

}  // namespace brivon
