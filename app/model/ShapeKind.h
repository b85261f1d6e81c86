#pragma once

#include <QString>

#include <optional>

namespace brivon {

class AppLocalizations;

// The outline kinds. Quad and ellipse list four vertices, the images of the unit-square corners
// (0, 0), (1, 0), (1, 1), (0, 1); their content goes through the homography of those four points.
enum class ShapeKind { quad, triangle, ellipse, polygon };

bool usesHomography(ShapeKind kind);
// The value's name ("quad"), as documents write it.
QString shapeKindName(ShapeKind kind);
std::optional<ShapeKind> shapeKindByName(const QString& name);
QString shapeKindLabel(ShapeKind kind, const AppLocalizations& l10n);

}  // namespace brivon
