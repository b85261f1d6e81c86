/*
 * Supplies the model tests with ready-made layers, scenes and clips, so that a test spells out
 * only the fields it is about. The results go through the model's own make and copyWith, as
 * records elsewhere in the tests do.
 */
#pragma once

#include "PointMatchers.h"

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

namespace brivon::testing {

// The function-local static is built on first use, so the returned reference stays valid for
// readers that keep it.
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

// Only the mappings differ from the default scene.
inline ScenePtr sceneWith(std::vector<QuadMappingPtr> layers) {
    return Scene::defaultScene()->copyWith({.mappings = std::move(layers)});
}

// The id is fixed, so clips from here share it.
inline ClipPtr clipOf(Duration start, Duration length) {
    return Clip::make({.id = "clip", .start = start, .length = length, .paint = ColorPaint::make(0xFFFF0000)});
}

}  // namespace brivon::testing
