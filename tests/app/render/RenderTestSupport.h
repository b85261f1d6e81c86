/*
 * Builds layers and scenes from JSON for the renderer's tests and judges the pixels that come out.
 * Scenes start from the default scene and cut without a transition unless told otherwise. The
 * pixel checks return assertion results, so a failure names both colours and, through pixelIs, the
 * position. Time comes from a clock that stands still until a test moves it.
 */
#pragma once

#include "model/Json.h"
#include "model/OutputState.h"
#include "model/Scene.h"
#include "model/SceneJsonReader.h"
#include "render/RenderContext.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>

namespace brivon::testing {

// Fades run on this clock, moved by hand.
struct ManualClock {
    qint64 now = 1000;
    RenderContext::Clock function() {
        // The function refers to this object, so the clock must outlive the context that holds it
        // and stay where it is.
        return [this] { return now; };
    }
};

// A layer from its scene JSON, as documents store it.
inline QuadMappingPtr layerOf(const std::string& json) {
    return layerFromJson(decodeJson(QByteArray::fromStdString(json)));
}

inline ScenePtr sceneOf(std::vector<QuadMappingPtr> layers, Duration transition = Duration(0),
                        QSizeF resolution = QSizeF(1920, 1080)) {
    return Scene::defaultScene()->copyWith({.mappings = std::move(layers), .transition = transition, .resolution = resolution});
}

inline QImage blankImage(QSize size, QColor fill = Qt::transparent) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Colours compared channel by channel (unpremultiplied), alpha included.
inline ::testing::AssertionResult near(QRgb actual, QColor expected, int tolerance = 8) {
    // Stored colours are premultiplied: half-opaque red is held as (128, 0, 0) with alpha 128 and
    // compares as (255, 0, 0).
    const QColor a = QColor::fromRgba(qUnpremultiply(actual));
    const int worst = std::max({std::abs(a.red() - expected.red()), std::abs(a.green() - expected.green()),
                                std::abs(a.blue() - expected.blue()), std::abs(a.alpha() - expected.alpha())});
    // Two fully transparent pixels match whatever their colour channels hold.
    if (worst <= tolerance || (a.alpha() == 0 && expected.alpha() == 0)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << a.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

inline ::testing::AssertionResult pixelIs(const QImage& image, int x, int y, QColor expected, int tolerance = 8) {
    return near(image.pixel(x, y), expected, tolerance) << " at (" << x << ", " << y << ")";
}

inline int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

}  // namespace brivon::testing
