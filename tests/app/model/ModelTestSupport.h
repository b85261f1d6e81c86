#pragma once

#include "l10n/AppLocalizations.h"
#include "model/Clip.h"
#include "model/PaintSource.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"
#include "model/Shape.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>

#include <ostream>
#include <vector>

inline void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace brivon::testing {

// Points compared to a tolerance, since QPointF's own == is fuzzy in its own way.
inline ::testing::AssertionResult nearPoint(const QPointF& actual, const QPointF& expected, double tolerance = 1e-9) {
    if (std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not (" << expected.x()
                                         << ", " << expected.y() << ")";
}

inline ::testing::AssertionResult nearPoints(const std::vector<QPointF>& actual, const std::vector<QPointF>& expected,
                                             double tolerance = 1e-9) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " points instead of " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (auto near = nearPoint(actual[i], expected[i], tolerance); !near) return near << " at point " << i;
    return ::testing::AssertionSuccess();
}

inline const AppLocalizations& english() {
    static const AppLocalizations messages(Language::en);
    return messages;
}

// The unit square as a quad: (0, 0), (1, 0), (1, 1), (0, 1).
inline std::vector<QPointF> unitCorners() {
    return {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
}

// A plain colour layer on out-1.
inline QuadMappingPtr colourLayer(const QString& id, ShapePtr shape = Shape::quad(QuadMapping::defaultCorners())) {
    return QuadMapping::make({.id = id, .shape = std::move(shape), .paint = ColorPaint::make(0xFF00FF00), .outputId = "out-1"});
}

inline ScenePtr sceneWith(std::vector<QuadMappingPtr> layers) {
    return Scene::defaultScene()->copyWith({.mappings = std::move(layers)});
}

inline ClipPtr clipOf(Duration start, Duration length) {
    return Clip::make({.id = "clip", .start = start, .length = length, .paint = ColorPaint::make(0xFFFF0000)});
}

}  // namespace brivon::testing
