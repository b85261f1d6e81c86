// Warped pictures drawn by the compositor's own sampler against QPainter's smooth, antialiased
// drawing of the same picture through the same map.
#include "native/NativeWarp.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <string>

using namespace brivon;

namespace {

// Both quads run top left, top right, bottom right, bottom left, so `to` must name its corners in
// that order. Corners given right to left make a mirrored map, not an error. A failed solve is
// only recorded by EXPECT_TRUE; the map is still returned.
QTransform mapOf(const QRectF& from, const QPolygonF& to) {
    QTransform map;
    const QPolygonF corners{from.topLeft(), from.topRight(), from.bottomRight(), from.bottomLeft()};
    EXPECT_TRUE(QTransform::quadToQuad(corners, to, map));
    return map;
}

// A picture with detail everywhere, so that any sampling difference shows.
QImage pattern(QImage::Format format, int alpha) {
    // The rows are written as QRgb, so `format` must be one with 32 bits a pixel. The masks make
    // the ramps wrap: red is 252 at x = 36 and 3 at x = 37, a sharp step that a shifted sample
    // would miss.
    QImage image(160, 90, format);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = qPremultiply(qRgba((x * 7) & 255, (y * 11) & 255, ((x ^ y) * 5) & 255, alpha));
        }
    }
    return image;
}

// The reference drawing. It works on a copy, so `target` stays as the common starting point for
// the sampler's own drawing.
QImage qtDrawn(const QImage& target, const QTransform& map, const QImage& image, const QRectF& source, double opacity,
               nativeWarp::Blend blend = nativeWarp::Blend::over) {
    QImage drawn = target;
    QPainter painter(&drawn);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (blend == nativeWarp::Blend::replace) painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(opacity);
    painter.setTransform(map);
    // The same rectangle serves as destination and source, so the painter's coordinates are the
    // picture's own and `map` alone moves them, just as in nativeWarp::drawImage.
    painter.drawImage(source, image, source);
    return drawn;
}

// The largest difference of the four channels, not their sum, so a limit of 3 holds for each
// channel by itself.
int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Whether the point lies at least `margin` inside the convex polygon (or outside it, for a
// negative margin).
bool inside(const QPolygonF& quad, const QPointF& p, double margin) {
    // Twice the signed area: its sign tells which way round the corners run. Mirrored quads run
    // the other way, and without the sign all their inner points would count as outside.
    double area = 0;
    for (int i = 0; i < 4; ++i) area += quad[i].x() * quad[(i + 1) % 4].y() - quad[(i + 1) % 4].x() * quad[i].y();
    for (int i = 0; i < 4; ++i) {
        const QPointF a = quad[i];
        const QPointF b = quad[(i + 1) % 4];
        const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
        // The cross product over the edge's length is the distance from the edge's line, positive
        // inside. For an edge from (0, 0) to (10, 0) of a quad with positive area, the point (5,
        // 3) gives 30 / 10 = 3.
        const double distance = (area > 0 ? cross : -cross) / std::hypot(b.x() - a.x(), b.y() - a.y());
        if (distance < margin) return false;
    }
    return true;
}

// Serves as a measure of covered area: a pixel half covered by an edge adds half as much as a full
// one, so two drawings can place their edge pixels a little differently and still agree in the
// sum.
double alphaSum(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
}

}  // namespace

// Each case is drawn by QPainter and twice by the sampler. Pixels well inside are compared one by
// one, those well outside must keep the backdrop, and the edge pixels between are judged only by
// their alpha sum.
TEST(NativeWarp, DrawsAsQPainterDoesInsideAndAlongTheEdges) {
    struct Case {
        const char* name;
        QImage::Format format;
        int alpha;
        QRectF source;
        QPolygonF to;
        double opacity;
        // Filled in as a raw pixel value, so it has to be premultiplied already: no colour channel
        // above alpha, as in (0, 40, 20, 128).
        QRgb backdrop;
        // Of the drawn alpha's sum: translucent pixels round a level apart (84 against 83).
        double area;
        nativeWarp::Blend blend = nativeWarp::Blend::over;
    };
    const QRectF whole(0, 0, 160, 90);
    const Case cases[] = {
        {"gentle, opaque", QImage::Format_RGB32, 255, whole,
         QPolygonF{QPointF(12.3, 20.7), QPointF(300.2, 8.1), QPointF(290.6, 170.4), QPointF(20.5, 150.9)}, 1.0,
         qRgba(0, 0, 0, 0), 0.003},
        {"steep, translucent, faded", QImage::Format_ARGB32_Premultiplied, 140, whole,
         QPolygonF{QPointF(60, 10), QPointF(250, 40), QPointF(250, 150), QPointF(60, 190)}, 0.6,
         qRgba(0, 0, 0, 0), 0.015},
        {"a cell of the picture, mirrored", QImage::Format_RGB32, 255, QRectF(40.25, 20.5, 50.5, 31.25),
         QPolygonF{QPointF(280, 30), QPointF(30, 20), QPointF(50, 180), QPointF(260, 170)}, 1.0, qRgba(0, 0, 0, 0),
         0.003},
        {"translucent over a colour", QImage::Format_ARGB32_Premultiplied, 90, whole,
         QPolygonF{QPointF(30, 40), QPointF(200, 10), QPointF(310, 190), QPointF(10, 120)}, 0.8,
         qRgba(30, 60, 90, 255), 0.003},
        {"translucent in place of a colour", QImage::Format_ARGB32_Premultiplied, 90, whole,
         QPolygonF{QPointF(30, 40), QPointF(200, 10), QPointF(310, 190), QPointF(10, 120)}, 1.0,
         qRgba(30, 60, 90, 255), 0.02, nativeWarp::Blend::replace},
        {"a cell, faded, in place of a translucent colour", QImage::Format_RGB32, 255, QRectF(40.25, 20.5, 50.5, 31.25),
         QPolygonF{QPointF(280, 30), QPointF(30, 20), QPointF(50, 180), QPointF(260, 170)}, 0.7, qRgba(0, 40, 20, 128),
         0.02, nativeWarp::Blend::replace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = pattern(c.format, c.alpha);
        const QTransform map = mapOf(c.source, c.to);
        // A parallelogram as `to` would give an affine map, which drawImage refuses, so a new case
        // needs corners that make a real perspective.
        ASSERT_EQ(map.type(), QTransform::TxProject);
        QImage target(320, 200, QImage::Format_ARGB32_Premultiplied);
        target.fill(c.backdrop);
        const QImage expected = qtDrawn(target, map, image, c.source, c.opacity, c.blend);
        QImage drawn = target;
        ASSERT_TRUE(nativeWarp::drawImage(drawn, drawn.rect(), map, image, c.source, c.opacity, c.blend));

        int worstInside = 0;
        bool untouchedOutside = true;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                // Pixels are judged at their centres. With margins of 1.5 and -1.0, a strip 2.5
                // pixels wide along each edge is left out of both checks, since antialiasing
                // differs there.
                const QPointF centre(x + 0.5, y + 0.5);
                if (inside(c.to, centre, 1.5))
                    worstInside = std::max(worstInside, channelDifference(drawn.pixel(x, y), expected.pixel(x, y)));
                else if (!inside(c.to, centre, -1.0) && drawn.pixel(x, y) != target.pixel(x, y))
                    untouchedOutside = false;
            }
        // Rounding of the map and of the neighbours' weights only.
        EXPECT_LE(worstInside, 3);
        EXPECT_TRUE(untouchedOutside);
        // Coverage along the edges adds up to the same area.
        EXPECT_NEAR(alphaSum(drawn) / alphaSum(expected), 1.0, c.area);

        // Eight pixels at a time and one at a time give the same pixels.
        QImage narrow = target;
        ASSERT_TRUE(nativeWarp::drawImage(narrow, narrow.rect(), map, image, c.source, c.opacity, c.blend, false));
        // Exact equality, with no tolerance: a change to the rounding of one path has to be made
        // in the other too.
        EXPECT_EQ(narrow, drawn);
    }
}

// The whole drawing comes first, as the reference for the band. The calls after it share one
// target, which has to stay transparent whether drawImage refuses or finds nothing to draw.
TEST(NativeWarp, WritesOnlyTheClipAndLeavesOtherMapsToQPainter) {
    const QImage image = pattern(QImage::Format_RGB32, 255);
    const QRectF whole(0, 0, 160, 90);
    const QTransform map = mapOf(whole, {QPointF(10, 10), QPointF(300, 20), QPointF(310, 190), QPointF(5, 180)});
    QImage all(320, 200, QImage::Format_ARGB32_Premultiplied);
    all.fill(Qt::transparent);
    ASSERT_TRUE(nativeWarp::drawImage(all, all.rect(), map, image, whole, 1.0));

    // A band of rows drawn alone is those rows of the whole drawing, and nothing else.
    QImage band(320, 200, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    // Rows 64 to 100: QRect's bottom() is the last row inside, 64 + 37 - 1, hence the `<=` below.
    const QRect rows(0, 64, 320, 37);
    ASSERT_TRUE(nativeWarp::drawImage(band, rows, map, image, whole, 1.0));
    // Every row is checked, but only each seventh column. As 7 and 8 share no factor, the columns
    // still fall on every position within a group of eight.
    for (int y = 0; y < 200; ++y) {
        const bool inBand = y >= rows.top() && y <= rows.bottom();
        for (int x = 0; x < 320; x += 7)
            ASSERT_EQ(band.pixel(x, y), inBand ? all.pixel(x, y) : 0u) << x << "," << y;
    }

    // Not a perspective; part of the picture beyond the horizon; an unsupported format.
    QImage untouched(320, 200, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(Qt::transparent);
    QImage target = untouched;
    EXPECT_FALSE(nativeWarp::drawImage(target, target.rect(), QTransform().rotate(10).scale(1.5, 1.5), image, whole, 1.0));
    // Here w = 0.01 * x - 0.5, which is zero at x = 50: the picture's columns left of that have a
    // negative w and no place on the target.
    const QTransform throughHorizon(1, 0, 0.01, 0, 1, 0, 0, 0, -0.5);
    EXPECT_FALSE(nativeWarp::drawImage(target, target.rect(), throughHorizon, image, whole, 1.0));
    EXPECT_FALSE(nativeWarp::drawImage(target, target.rect(), map, image.convertToFormat(QImage::Format_RGB888), whole, 1.0));
    // A picture squeezed thinner than two pixels: its edges' cover would be too strong.
    const QTransform sliver = mapOf(whole, {QPointF(10, 50), QPointF(300, 52), QPointF(300, 52.08), QPointF(10, 50.03)});
    // Makes sure the refusal below is due to the thinness, about 0.03 pixels at the left and 0.08
    // at the right, and not to the map being affine.
    ASSERT_EQ(sliver.type(), QTransform::TxProject);
    EXPECT_FALSE(nativeWarp::drawImage(target, target.rect(), sliver, image, whole, 1.0));
    // Billions of pixels below the target: nothing to draw.
    EXPECT_TRUE(nativeWarp::drawImage(target, target.rect(), QTransform(1, 0, 1e-9, 0, 1, 0, 0, 3e9, 1), image, whole, 1.0));
    // One comparison covers all the calls above: a refusal must come before the first pixel is
    // written, so that the caller can still draw the picture another way. The last map's offset of
    // 3e9 is also beyond a 32-bit int, so the bounds can't simply be cast to one.
    EXPECT_EQ(target, untouched);
}

// No QPainter here: the two paths are held against each other, in both blends, over a backdrop
// whose alpha changes from pixel to pixel.
TEST(NativeWarp, EightAtATimeAndOneAtATimeGiveTheSamePixels) {
    // An opaque format's alpha bytes may hold anything: both ways must read them as whole.
    QImage stray = pattern(QImage::Format_RGB32, 255);
    for (int y = 0; y < stray.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(stray.scanLine(y));
        // Keeps the colour and replaces the top byte. The pixel at (0, 0) gets alpha 0, so a path
        // that believed the byte would draw it as see-through.
        for (int x = 0; x < stray.width(); ++x) row[x] = (row[x] & 0x00ffffffu) | (((x * 37 + y * 91) & 255u) << 24);
    }
    const QImage translucent = pattern(QImage::Format_ARGB32_Premultiplied, 170);
    QImage backdrop(320, 200, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < backdrop.height(); ++y)
        for (int x = 0; x < backdrop.width(); ++x)
            backdrop.setPixel(x, y, qPremultiply(qRgba(x & 255, y, (x ^ y) & 255, (x * 3 + y * 5) & 255)));

    const QRectF whole(0, 0, 160, 90);
    const QPolygonF shrunk{QPointF(40.5, 30.2), QPointF(101.7, 36.9), QPointF(98.1, 71.3), QPointF(44.6, 66.8)};
    // Reaches past all four sides of the 320 × 200 target, so rows start and end at the clip
    // instead of at the quad's edge.
    const QPolygonF enlarged{QPointF(-20.5, 5.5), QPointF(330.2, -10.1), QPointF(300.6, 210.4), QPointF(10.5, 190.9)};
    // Near the picture's own size and turned a little: runs of eight cross its rows now and then.
    const QPolygonF turned{QPointF(84.3, 48.1), QPointF(243.6, 62.0), QPointF(236.2, 153.9), QPointF(76.6, 139.4)};
    // The first corner lies to the right of the second, so the picture's x falls as the target's x
    // grows.
    const QPolygonF mirrored{QPointF(250.2, 20.4), QPointF(90.1, 24.9), QPointF(95.7, 120.3), QPointF(247.0, 110.8)};
    struct Case {
        const char* name;
        // A reference, so the picture must outlive the table; both pictures used are locals
        // declared above it.
        const QImage& image;
        QRectF source;
        QPolygonF to;
        double opacity;
    };
    // The source rectangles matter too: the one at (130, 70) ends exactly at the picture's corner
    // (160, 90), where a sample's neighbours would lie outside the picture.
    const Case cases[] = {
        {"opaque, stray alpha, shrunk", stray, whole, shrunk, 1.0},
        {"opaque, stray alpha, enlarged past the target, faded", stray, QRectF(3.5, 2.25, 20.5, 13), enlarged, 0.55},
        {"translucent, enlarged past the target", translucent, QRectF(130, 70, 30, 20), enlarged, 1.0},
        {"translucent, shrunk, faded", translucent, whole, shrunk, 0.3},
        {"opaque, stray alpha, near its own size, turned", stray, whole, turned, 1.0},
        {"translucent, mirrored, faded", translucent, whole, mirrored, 0.8},
    };
    for (const Case& c : cases)
        for (const nativeWarp::Blend blend : {nativeWarp::Blend::over, nativeWarp::Blend::replace}) {
            SCOPED_TRACE(std::string(c.name) + (blend == nativeWarp::Blend::replace ? ", replacing" : ""));
            const QTransform map = mapOf(c.source, c.to);
            QImage wide = backdrop;
            QImage narrow = backdrop;
            ASSERT_TRUE(nativeWarp::drawImage(wide, wide.rect(), map, c.image, c.source, c.opacity, blend));
            ASSERT_TRUE(nativeWarp::drawImage(narrow, narrow.rect(), map, c.image, c.source, c.opacity, blend, false));
            // Without this, two paths that both drew nothing would pass the comparison that
            // follows.
            EXPECT_NE(wide, backdrop);
            EXPECT_EQ(wide, narrow);
        }
}
