/*
 * Checks the arithmetic that places the canvas in its view and converts between view pixels and
 * normalized coordinates, where 0..1 spans the canvas. The cases go from fitting the aspect ratio,
 * through centring, zoom and pan, to the pick box that decides whether a press is near a point.
 * Expected values are worked out by hand, mostly for a 960 × 540 canvas.
 */
#include "CanvasTestSupport.h"

#include <cmath>

using namespace brivon;
using namespace brivon::testing;

TEST(CanvasGeometry, FitToAspect) {
    struct Case {
        QSizeF available;
        double aspect;
        QSizeF expected;
    };
    const Case cases[] = {
        {{1000, 500}, 16.0 / 9.0, {888.888889, 500}},
        {{800, 600}, 16.0 / 9.0, {800, 450}},
        {{400, 400}, 1.0, {400, 400}},
        {{300, 900}, 9.0 / 16.0, {300, 533.333333}},
    };
    // The wider areas are limited by height, as in 500 × 16/9 = 888.89, the taller ones by width,
    // as in 800 × 9/16 = 450.
    for (const Case& c : cases) {
        const QSizeF fitted = fitToAspect(c.available, c.aspect);
        EXPECT_NEAR(fitted.width(), c.expected.width(), 1e-5) << c.available.width() << "x" << c.available.height();
        EXPECT_NEAR(fitted.height(), c.expected.height(), 1e-5);
    }
    // A ratio that is not a number takes the full-width branch.
    EXPECT_EQ(fitToAspect({800, 600}, std::nan("")).width(), 800);
}

TEST(CanvasGeometry, TheCanvasIsCentredAndPointsRoundTripUnderZoomAndPan) {
    const CanvasGeometry plain(QSizeF(1000, 500), 16.0 / 9.0, QMatrix4x4());
    EXPECT_NEAR(plain.canvasOrigin().x(), (1000 - 888.888889) / 2, 1e-4);
    EXPECT_EQ(plain.canvasOrigin().y(), 0);
    EXPECT_TRUE(nearPoint(plain.toNormalized(plain.canvasOrigin()), QPointF(0, 0)));

    // The views zoom in, out and pan both ways, and two of the four points lie on or beyond the
    // canvas edge, so the inverse must hold there too.
    for (const CanvasGeometry& view : {canvasAt(1), canvasAt(2), canvasAt(0.5, 130, -40), canvasAt(4, -900, 300)}) {
        for (const QPointF& p : {QPointF(0, 0), QPointF(1, 1), QPointF(0.25, 0.75), QPointF(-0.3, 1.4)})
            EXPECT_TRUE(nearPoint(view.toNormalized(view.toLocal(p)), p, 1e-5)) << "zoom " << view.zoom();
    }
    // Zoom 2 about the top-left corner, panned by (100, 50): the output's centre moves accordingly.
    EXPECT_TRUE(nearPoint(canvasAt(2, 100, 50).toLocal(QPointF(0.5, 0.5)), QPointF(1060, 590), 1e-3));
    // Outside the canvas rectangle the coordinates leave 0..1 unclamped.
    EXPECT_LT(canvasAt(1).toNormalized(QPointF(-20, 10)).x(), 0);
}

TEST(CanvasGeometry, ThePickBoxIsTwentyFourScreenPixelsAtEveryZoom) {
    // The box is stored in normalized units, so it differs per axis and shrinks with zoom: 24 /
    // 960 = 0.025, and at zoom 2 24 / 1920 = 0.0125.
    EXPECT_NEAR(canvasAt(1).pickRadius().width(), 0.025, 1e-9);
    EXPECT_NEAR(canvasAt(1).pickRadius().height(), 0.0444444, 1e-6);
    EXPECT_NEAR(canvasAt(2).pickRadius().width(), 0.0125, 1e-9);
    EXPECT_NEAR(canvasAt(2).pickRadius().height(), 0.0222222, 1e-6);
    // A square box, not a circle; a coordinate that is not a number is never near.
    const CanvasGeometry view = canvasAt(1);
    // About 23.9 by 24 pixels away, which is some 34 along the diagonal: a circle of 24 would
    // refuse it.
    EXPECT_TRUE(view.near(QPointF(0.5, 0.5), QPointF(0.5 + 0.0249, 0.5 + 0.0444)));
    EXPECT_FALSE(view.near(QPointF(0.5, 0.5), QPointF(0.5 + 0.026, 0.5)));
    EXPECT_FALSE(view.near(QPointF(0.5, 0.5), QPointF(std::nan(""), 0.5)));
    EXPECT_TRUE(nearPoint(clampNormalized(QPointF(-2, 3)), QPointF(-0.5, 1.5)));
}
