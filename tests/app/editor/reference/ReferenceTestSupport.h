/*
 * Builds small synthetic photos with known pixels and compares quads corner by corner within the
 * tolerance of nearPoints, so that picker, menu and detector tests share the same expectations.
 */
#pragma once

#include "PointMatchers.h"
#include "model/Homography.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace brivon::testing {

// A black photo with a filled rectangle.
inline QImage photoWithRect(QSize size, QRect rect, QColor colour = Qt::white) {
    QImage photo(size, QImage::Format_RGB32);
    // QImage does not initialise its pixels, so the black has to be painted explicitly.
    photo.fill(Qt::black);
    QPainter painter(&photo);
    painter.fillRect(rect, colour);
    return photo;
}

inline QImage plainPhoto(QSize size, QColor colour) {
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(colour);
    return photo;
}

inline std::vector<QPointF> quadPoints(const Quad& quad) {
    return {quad.begin(), quad.end()};
}

inline void expectQuadNear(const Quad& actual, const Quad& expected, const std::string& what) {
    EXPECT_TRUE(nearPoints(quadPoints(actual), quadPoints(expected))) << what;
}

}  // namespace brivon::testing
