/*
 * Pins down shape geometry in a unit square whose y axis points down: outlines, bounds, hit tests,
 * transforms, vertex edits and paths in pixels. Shapes are held through pointers and are not
 * changed in place: an edit answers another shape, or the very same one when it refuses, so the
 * tests can chain calls and compare pointers. Curved edges are cut into samples by flatten(), and
 * the bounds follow those samples. The expected numbers come from the cubic formula, simple
 * mirroring or 3-4-5 triangles, with small tolerances where rounding enters.
 */
#include "ModelTestSupport.h"

#include "model/Geometry.h"
#include "model/LayerMask.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

using namespace brivon;
using brivon::testing::nearPoint;
using brivon::testing::nearPoints;
using brivon::testing::unitCorners;

namespace {

// The corners run (0, 0), (1, 0), (1, 1), (0, 1), so edge i leaves vertex i and edge 3 closes the
// outline. The edge indices in the tests rest on this order.
ShapePtr unitQuad() {
    return Shape::quad(unitCorners());
}

// The unit quad with one curved edge: vertex 1 leaves with a handle, so edge 1 bends.
ShapePtr unitQuadWithCurvedEdge1() {
    std::vector<Vertex> vertices = unitQuad()->vertices;
    // A handle is an offset from its own vertex, not a position: (0.5, 0.3) on vertex (1, 0) puts
    // the control point at (1.5, 0.3). Vertex 2 has no handle towards this edge, so the second
    // control point falls on the end point.
    vertices[1].outHandle = QPointF(0.5, 0.3);
    return unitQuad()->copyWith({.vertices = vertices});
}

}  // namespace

TEST(Shape, FlattenSamplesOnlyTheCurvedEdges) {
    // A straight edge gives just its start point, so a shape without handles flattens to its own
    // vertices.
    EXPECT_TRUE(nearPoints(unitQuad()->flatten(), unitCorners()));

    const ShapePtr curved = unitQuadWithCurvedEdge1();
    const std::vector<QPointF> outline = curved->flatten();
    // A curve is cut into 16 steps by default, which adds 15 inner samples to the four vertices.
    // Indices 0 and 1 are vertices, 2 to 16 the samples at t = 1/16 to 15/16, and 17 and 18 the
    // last two vertices; index 2 + 7 is thus t = 8/16. A wrong size must stop the test here,
    // before the outline is indexed.
    ASSERT_EQ(outline.size(), 4u + 15u);
    EXPECT_TRUE(nearPoint(outline[0], QPointF(0, 0)));
    EXPECT_TRUE(nearPoint(outline[1], QPointF(1, 0)));
    // Edge 1's end point comes only as the start of edge 2.
    EXPECT_TRUE(nearPoint(outline[17], QPointF(1, 1)));
    EXPECT_TRUE(nearPoint(outline[18], QPointF(0, 1)));
    // P = (1, 0), C1 = (1.5, 0.3), C2 = Q = (1, 1) at t = 1/2.
    EXPECT_TRUE(nearPoint(outline[2 + 7], QPointF(0.125 * 1 + 0.375 * 1.5 + 0.375 * 1 + 0.125 * 1,
                                                  0.125 * 0 + 0.375 * 0.3 + 0.375 * 1 + 0.125 * 1)));
    // The argument is the number of steps for each curve: 12 steps leave 11 inner samples.
    EXPECT_EQ(curved->flatten(12).size(), 4u + 11u);
}

TEST(Shape, BoundsFollowTheSampledCurveNotItsControlPoints) {
    std::vector<Vertex> vertices = unitQuad()->vertices;
    // The control point lands at (0, -1), so a box around the control points would have its top at
    // -1, while the curve itself rises only to about -0.44.
    vertices[0].outHandle = QPointF(0, -1);
    // The sample at t = 5/16 gives 3 · (11/16)² · (5/16) = 1815/4096, about 0.4431. The true
    // extreme is 4/9 at t = 1/3, between two samples, so the tight tolerance also tells sampled
    // bounds from exact ones.
    const QRectF bounds = unitQuad()->copyWith({.vertices = vertices})->bounds();
    // y(t) = -3(1 - t)²t on edge 0; its lowest sample is at t = 5/16.
    EXPECT_NEAR(bounds.top(), -1815.0 / 4096, 1e-12);
    EXPECT_DOUBLE_EQ(bounds.left(), 0);
    EXPECT_DOUBLE_EQ(bounds.right(), 1);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 1);

    // The bounds come back as a quad of four plain vertices, clockwise from the top left; the
    // handle that shaped them is dropped.
    const ShapePtr rect = unitQuad()->copyWith({.vertices = vertices})->boundingRect();
    EXPECT_EQ(rect->kind, ShapeKind::quad);
    EXPECT_FALSE(rect->hasCurves());
    EXPECT_TRUE(nearPoints(rect->points(), {bounds.topLeft(), bounds.topRight(), bounds.bottomRight(), bounds.bottomLeft()}));
}

TEST(Shape, EllipseOutlineRunsClockwiseFromTheRightEdge) {
    // 48 points make steps of 7.5 degrees, 12 to a quarter. With y pointing down, a growing angle
    // leads from the right edge to the bottom first, hence (0.5, 1) at index 12.
    const std::vector<QPointF> outline = Shape::ellipse(unitCorners())->ellipseOutline();
    ASSERT_EQ(outline.size(), 48u);
    EXPECT_TRUE(nearPoint(outline[0], QPointF(1, 0.5)));
    EXPECT_TRUE(nearPoint(outline[12], QPointF(0.5, 1)));
    EXPECT_TRUE(nearPoint(outline[24], QPointF(0, 0.5)));
    EXPECT_TRUE(nearPoint(outline[36], QPointF(0.5, 0)));
    // Mapped bilinearly into a skewed frame: the right edge's midpoint again.
    const auto skewed = Shape::ellipse({QPointF(0, 0), QPointF(2, 0.5), QPointF(2, 1.5), QPointF(0, 1)});
    EXPECT_TRUE(nearPoint(skewed->ellipseOutline()[0], QPointF(2, 1)));
}

TEST(Geometry, PointInPolygonByTheEvenOddRule) {
    const std::vector<QPointF> square = unitCorners();
    // Gives probes at exactly the height of its horizontal edges. At such a height the two
    // vertical sides must be counted alike, or (-1, 0) would see one crossing and come out inside.
    const std::vector<QPointF> wide = {QPointF(0, 0), QPointF(2, 0), QPointF(2, 1), QPointF(0, 1)};
    // A U open at the top: its notch is outside.
    const std::vector<QPointF> cup = {QPointF(0, 0), QPointF(0.3, 0), QPointF(0.3, 0.6), QPointF(0.7, 0.6),
                                      QPointF(0.7, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
    // A pentagram: its centre is wound twice, so even-odd leaves it out.
    std::vector<QPointF> star;
    for (int k = 0; k < 5; ++k) {
        // The first tip points up, at (0, -1), and each step turns 144 degrees, so it skips a
        // neighbour and the edges cross. Steps of 72 degrees would give a plain pentagon with its
        // centre inside.
        const double a = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
        star.emplace_back(std::cos(a), std::sin(a));
    }
    struct Case {
        const char* what;
        // A reference saves copying the named polygons. The {} of the empty case binds to a
        // temporary, which brace initialisation keeps alive as long as the array.
        const std::vector<QPointF>& polygon;
        QPointF point;
        bool inside;
    };
    const Case cases[] = {
        {"centre of the square", square, {0.5, 0.5}, true},
        {"right of the square", square, {1.5, 0.5}, false},
        {"above the square", square, {0.5, -0.1}, false},
        {"level with a horizontal edge, left of the polygon", wide, {-1, 0}, false},
        {"level with a horizontal edge, inside its span", wide, {1, 1}, false},
        {"notch of the cup", cup, {0.5, 0.3}, false},
        {"wall of the cup", cup, {0.15, 0.3}, true},
        {"bottom of the cup", cup, {0.5, 0.8}, true},
        {"centre of the star", star, {0, 0}, false},
        {"tip of the star", star, {0, -0.9}, true},
        {"empty polygon", {}, {0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(pointInPolygon(c.point, c.polygon), c.inside) << c.what;
}

TEST(Geometry, DistanceToSegment) {
    struct Case {
        QPointF point, a, b;
        double distance;
    };
    // The distances of 5 come from 3-4-5 triangles: (4, 4) lies (3, 4) away from the end (1, 0).
    // The zero-length row matters because projecting onto a segment divides by its squared length.
    const Case cases[] = {
        {{0.5, 1}, {0, 0}, {1, 0}, 1},  // foot inside the segment
        {{3, 4}, {0, 0}, {0, 0}, 5},    // zero length: the plain distance to the point
        {{-3, 4}, {0, 0}, {1, 0}, 5},   // beyond the start: to the end point
        {{4, 4}, {0, 0}, {1, 0}, 5},    // beyond the end
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(distanceToSegment(c.point, c.a, c.b), c.distance);
    EXPECT_TRUE(nearPoint(centroid(unitCorners()), QPointF(0.5, 0.5)));
}

TEST(Shape, NearestEdge) {
    // Equally near all four edges: the lowest index wins.
    EXPECT_EQ(unitQuad()->nearestEdge({0.5, 0.5}).index, 0);
    // The same vertices under another kind: the search goes by the edges.
    const auto polygon = unitQuad()->copyWith({.kind = ShapeKind::polygon});
    // Edge 1 is the line x = 1 from (1, 0) to (1, 1), so the nearest point is (1, 0.5), 0.2 away.
    const Shape::EdgeDistance right = polygon->nearestEdge({1.2, 0.5});
    EXPECT_EQ(right.index, 1);
    EXPECT_NEAR(right.distance, 0.2, 1e-12);

    // The curved edge 1 bulges to the right; a point on the bulge is nearer to it than to the chord.
    const Shape::EdgeDistance bulge = unitQuadWithCurvedEdge1()->nearestEdge({1.2, 0.3});
    EXPECT_EQ(bulge.index, 1);
    EXPECT_LT(bulge.distance, 0.2);

    // An ellipse always answers edge 0, with the distance to its outline.
    const Shape::EdgeDistance ellipse = Shape::ellipse(unitCorners())->nearestEdge({0.5, 1.1});
    EXPECT_EQ(ellipse.index, 0);
    EXPECT_NEAR(ellipse.distance, 0.1, 1e-9);
}

TEST(Shape, TransformsMoveVerticesAndHandles) {
    // Two handles at right angles show separately what a transform does to x and to y offsets.
    const Vertex handled{.p = {0.6, 0.5}, .inHandle = QPointF(0.1, 0), .outHandle = QPointF(0, 0.2)};
    const ShapePtr one = Shape::make({.kind = ShapeKind::polygon, .vertices = {handled}});
    struct Case {
        const char* what;
        ShapePtr result;
        QPointF p;
        QPointF in;
        QPointF out;
    };
    // A quarter turn takes an offset (x, y) to (-y, x), with x stretched by the aspect before and
    // shrunk after. At aspect 2 the offset (0.1, 0) from the centre becomes (0.2, 0), turns to (0,
    // 0.2) and lands at y = 0.7, while the out handle (0, 0.2) turns to (-0.2, 0) and shrinks to
    // (-0.1, 0). Handles turn and scale, but being offsets they ignore the centre and a
    // translation.
    const Case cases[] = {
        {"rotate a quarter turn, aspect 1", one->rotate(std::numbers::pi / 2, 1, QPointF(0.5, 0.5)),
         {0.5, 0.6}, {0, 0.1}, {-0.2, 0}},
        {"rotate a quarter turn, aspect 2", one->rotate(std::numbers::pi / 2, 2, QPointF(0.5, 0.5)),
         {0.5, 0.7}, {0, 0.2}, {-0.1, 0}},
        {"rotate about its own centre", one->rotate(1.0, 1), {0.6, 0.5}, {0.1 * std::cos(1.0), 0.1 * std::sin(1.0)},
         {-0.2 * std::sin(1.0), 0.2 * std::cos(1.0)}},
        {"scale by 2", one->scale({0.5, 0.5}, 2), {0.7, 0.5}, {0.2, 0}, {0, 0.4}},
        {"scaleXY by 2, 3", one->scaleXY({0, 0}, 2, 3), {1.2, 1.5}, {0.2, 0}, {0, 0.6}},
        {"translate", one->translate({0.1, -0.1}), {0.7, 0.4}, {0.1, 0}, {0, 0.2}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.result->vertices.size(), 1u) << c.what;
        const Vertex& v = c.result->vertices[0];
        EXPECT_EQ(c.result->kind, ShapeKind::polygon) << c.what;
        EXPECT_TRUE(nearPoint(v.p, c.p)) << c.what;
        EXPECT_TRUE(nearPoint(*v.inHandle, c.in)) << c.what;
        EXPECT_TRUE(nearPoint(*v.outHandle, c.out)) << c.what;
    }
    // The receiver is never changed.
    EXPECT_TRUE(nearPoint(one->vertices[0].p, handled.p));
}

// A transform or vertex edit that would store a NaN or an infinity answers the very shape, whether
// the number was given or came out of finite ones.
TEST(Shape, ResultsThatAreNotFiniteLeaveTheShape) {
    const ShapePtr square = unitQuad();
    const ShapePtr curved = unitQuadWithCurvedEdge1();
    // Each coordinate is finite, but the width of 2e308 exceeds the largest double, about 1.8e308,
    // so computing it already gives infinity.
    const ShapePtr wide = Shape::quad({QPointF(-1e308, 0), QPointF(1e308, 0), QPointF(1e308, 1), QPointF(-1e308, 1)});
    // Source and result are kept side by side because the final check compares pointers: an equal
    // copy would fail it.
    struct Case {
        std::string what;
        ShapePtr source;
        ShapePtr result;
    };
    std::vector<Case> cases;
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        const std::string n = " by " + std::to_string(v);
        cases.push_back({"translate" + n, square, square->translate({v, 0})});
        cases.push_back({"translateVertices" + n, square, square->translateVertices({0}, {0, v})});
        cases.push_back({"rotate" + n, curved, curved->rotate(v, 1)});
        cases.push_back({"rotate about a centre" + n, square, square->rotate(1, 1, QPointF(v, 0))});
        cases.push_back({"scale" + n, curved, curved->scale({0.5, 0.5}, v)});
        cases.push_back({"scale about a centre" + n, square, square->scale({0.5, v}, 2)});
        cases.push_back({"scaleXY" + n, square, square->scaleXY({0, 0}, 1, v)});
        cases.push_back({"moveVertex" + n, square, square->moveVertex(0, {v, 0})});
        cases.push_back({"insertVertex" + n, square, square->insertVertex(0, {0, v})});
        cases.push_back({"updateVertex handle" + n, square, square->updateVertex(1, Vertex{.p = {1, 0}, .outHandle = QPointF(v, 0)})});
    }
    // The corners at x = 0 lie 1e308 from the centre, and four times that is out of range.
    cases.push_back({"scale about a far centre overflows", square, square->scale({1e308, 0}, 4)});
    cases.push_back({"scale of wide bounds overflows", wide, wide->scale({0, 0.5}, 2)});
    cases.push_back({"translate overflows", wide, wide->translate({1e308, 0})});
    // Angle and aspect are small here; it is 1e308 stretched by the aspect 2 that leaves the
    // range.
    cases.push_back({"rotate on a wide output overflows", wide, wide->rotate(0.5, 2)});
    cases.push_back({"flip of bounds wider than any number", wide, wide->flipHorizontal()});
    for (const Case& c : cases) EXPECT_EQ(c.result, c.source) << c.what;

    // Finite results still come out as new shapes.
    EXPECT_NE(square->scale({0.5, 0.5}, 1e300), square);
    EXPECT_NE(wide->translate({-1e307, 0}), wide);
}

TEST(Shape, RotationKeepsASquareSquareOnAWideOutput) {
    const double aspect = 16.0 / 9.0;
    const double side = 0.2 / aspect;  // 0.2 of the height, as a fraction of the width
    // On 1600 × 900 pixels the width of 0.1125 and the height of 0.2 are both 180 pixels. Turning
    // the bare fractions without the aspect would shear this square on screen.
    const ShapePtr square =
        Shape::quad({QPointF(0.4, 0.4), QPointF(0.4 + side, 0.4), QPointF(0.4 + side, 0.6), QPointF(0.4, 0.6)});
    const ShapePtr turned = square->rotate(0.3, aspect);
    std::vector<QPointF> pixels;
    for (const QPointF& p : turned->points()) pixels.emplace_back(p.x() * 1600, p.y() * 900);
    const auto length = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(length(pixels[i], pixels[(i + 1) % 4]), 180, 1e-9) << "side " << i;
    // Four equal sides could still be a rhombus; equal diagonals make it a square.
    EXPECT_NEAR(length(pixels[0], pixels[2]), length(pixels[1], pixels[3]), 1e-9);
    // Quarter turn about (0.5, 0.5) with aspect 1: (1, 0.5) goes to (0.5, 1).
    EXPECT_TRUE(nearPoint(Shape::quad({QPointF(1, 0.5)})->rotate(std::numbers::pi / 2, 1, QPointF(0.5, 0.5))->points()[0],
                          QPointF(0.5, 1)));
}

TEST(Shape, FlipsMirrorAboutTheBoundsAndKeepTheVertexOrder) {
    // The handle runs along the top edge, so the bounds stay those of the four vertices.
    std::vector<Vertex> vertices =
        Shape::quad({QPointF(0.1, 0.2), QPointF(0.5, 0.2), QPointF(0.5, 0.6), QPointF(0.1, 0.6)})->vertices;
    vertices[0].outHandle = QPointF(0.1, 0);
    const ShapePtr quad = Shape::make({.kind = ShapeKind::quad, .vertices = vertices});
    // Mirroring about bounds from 0.1 to 0.5 turns x into 0.6 - x. Vertex 0 keeps its index but
    // lands at the top right, so the outline now runs the other way round.
    const ShapePtr flipped = quad->flipHorizontal();
    EXPECT_TRUE(nearPoints(flipped->points(), {QPointF(0.5, 0.2), QPointF(0.1, 0.2), QPointF(0.1, 0.6), QPointF(0.5, 0.6)}));
    // The handle is an offset, so it changes sign instead of being mirrored about the bounds.
    EXPECT_TRUE(nearPoint(*flipped->vertices[0].outHandle, QPointF(-0.1, 0)));
    // Here y becomes 0.8 - y, which takes 0.2 to 0.6. The handle has no y part and stays as it
    // was.
    const ShapePtr upsideDown = quad->flipVertical();
    EXPECT_TRUE(nearPoint(upsideDown->vertices[0].p, QPointF(0.1, 0.6)));
    EXPECT_TRUE(nearPoint(*upsideDown->vertices[0].outHandle, QPointF(0.1, 0)));
    EXPECT_FALSE(upsideDown->vertices[0].inHandle.has_value());
    // The first flip leaves the bounds in place, so the second mirrors about the same line and
    // restores the points.
    EXPECT_TRUE(nearPoints(flipped->flipHorizontal()->points(), quad->points()));
    EXPECT_TRUE(nearPoints(quad->flipVertical()->flipVertical()->points(), quad->points()));
}

TEST(Shape, VertexEdits) {
    const ShapePtr triangle = Shape::triangle({QPointF(0.5, 0), QPointF(1, 1), QPointF(0, 1)});
    // Three vertices are the least that removal leaves, so the triangle itself comes back.
    EXPECT_EQ(triangle->removeVertex(0), triangle);

    const ShapePtr three = unitQuad()->removeVertex(1);
    // The kind is not derived from the number of vertices: a quad with three, or with five, is
    // still a quad.
    EXPECT_EQ(three->kind, ShapeKind::quad);
    EXPECT_TRUE(nearPoints(three->points(), {QPointF(0, 0), QPointF(1, 1), QPointF(0, 1)}));

    // On the closing edge the new vertex goes to the end; on edge 0 between vertices 0 and 1.
    EXPECT_TRUE(nearPoint(unitQuad()->insertVertex(3, {0, 0.5})->points().back(), QPointF(0, 0.5)));
    // The index names an edge, and the new vertex goes in at index + 1, so the later vertices move
    // up by one.
    const ShapePtr inserted = unitQuad()->insertVertex(0, {0.5, 0});
    EXPECT_TRUE(nearPoint(inserted->points()[1], QPointF(0.5, 0)));
    EXPECT_EQ(inserted->vertices.size(), 5u);
    EXPECT_FALSE(inserted->vertices[1].hasHandles());

    const ShapePtr curved = unitQuadWithCurvedEdge1();
    // Moving a vertex keeps its handles, which follow it as offsets. updateVertex() below replaces
    // the whole vertex, so handles absent from the new one are gone.
    const ShapePtr moved = curved->moveVertex(1, {0.9, 0.1});
    EXPECT_TRUE(nearPoint(moved->vertices[1].p, QPointF(0.9, 0.1)));
    EXPECT_TRUE(nearPoint(*moved->vertices[1].outHandle, QPointF(0.5, 0.3)));
    EXPECT_FALSE(curved->updateVertex(1, Vertex{.p = {0.9, 0.1}})->vertices[1].hasHandles());

    // A repeated index moves its vertex once, to 0.1 and not 0.2, and 7 and -1 are skipped without
    // stopping the rest.
    const std::vector<int> indices = {0, 0, 7, -1};
    EXPECT_TRUE(nearPoints(unitQuad()->translateVertices(indices, {0.1, 0})->points(),
                           {QPointF(0.1, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}));

    // Indices outside the list change nothing.
    for (const ShapePtr& same : {unitQuad()->moveVertex(4, {0, 0}), unitQuad()->insertVertex(-1, {0, 0}),
                                 unitQuad()->updateVertex(9, Vertex{})})
        EXPECT_TRUE(nearPoints(same->points(), unitCorners()));

    // Clearing wins over a handle given in the same call.
    const Vertex cleared = curved->vertices[1].copyWith({.inHandle = QPointF(1, 1), .clearHandles = true});
    EXPECT_FALSE(cleared.hasHandles());
}

TEST(Shape, PathsInPixels) {
    // The offset is taken off after scaling: x = 1 becomes 1 · 200 - 10 = 190.
    const QPainterPath quad = unitQuad()->path(QSizeF(200, 100), QPointF(10, 0));
    ASSERT_EQ(quad.elementCount(), 5);  // move, three lines, the closing line
    EXPECT_TRUE(nearPoint(quad.elementAt(0), QPointF(-10, 0)));
    EXPECT_TRUE(nearPoint(quad.elementAt(2), QPointF(190, 100)));

    const QPainterPath ellipse = Shape::ellipse(unitCorners())->path(QSizeF(200, 100));
    // The ellipse is drawn as its 48-point polygon, not as cubics: one move, 47 lines and the
    // closing line.
    EXPECT_EQ(ellipse.elementCount(), 49);
    EXPECT_TRUE(nearPoint(ellipse.elementAt(0), QPointF(200, 50)));

    const QPainterPath curved = unitQuadWithCurvedEdge1()->path(QSizeF(100, 100));
    int cubics = 0;
    // Qt stores a cubic as three elements, and isCurveTo() holds for the first of them, so each
    // curve counts once.
    for (int i = 0; i < curved.elementCount(); ++i) cubics += curved.elementAt(i).isCurveTo();
    EXPECT_EQ(cubics, 1);
    EXPECT_GT(curved.boundingRect().right(), 100);

    // Called without a size, the mask's path is in pixels of a 1280 × 720 surface, which this
    // triangle spans from corner to corner.
    const auto mask = LayerMask::make({.vertices = {Vertex{.p = {0, 0}}, Vertex{.p = {1, 0}}, Vertex{.p = {1, 1}}}});
    EXPECT_EQ(mask->path().boundingRect(), QRectF(0, 0, 1280, 720));
}

// Shapes that no editor makes still answer with numbers, never a crash or NaN.
TEST(Shape, DegenerateShapesStayFinite) {
    const ShapePtr empty = Shape::make({.kind = ShapeKind::polygon});
    EXPECT_TRUE(empty->flatten().empty());
    EXPECT_TRUE(empty->bounds().isNull());
    EXPECT_TRUE(nearPoint(empty->center(), QPointF(0, 0)));
    EXPECT_TRUE(empty->path(QSizeF(100, 100)).isEmpty());
    // Without edges there is no real distance, so the check rules out NaN and nothing more.
    EXPECT_FALSE(std::isnan(empty->nearestEdge({0, 0}).distance));
    EXPECT_TRUE(empty->rotate(1, 1)->vertices.empty());
    EXPECT_TRUE(empty->flipHorizontal()->vertices.empty());

    // An ellipse short of its four vertices is outlined by the points it has.
    const ShapePtr shortEllipse = Shape::ellipse({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)});
    EXPECT_EQ(shortEllipse->ellipseOutline().size(), 3u);
    // One move, two lines and the closing line.
    EXPECT_EQ(shortEllipse->path(QSizeF(10, 10)).elementCount(), 4);
    EXPECT_NEAR(shortEllipse->nearestEdge({0.5, -1}).distance, 1, 1e-12);

    // Four equal vertices give edges of zero length and bounds without height, so both the
    // distance and the mirroring must do without dividing by a size.
    const ShapePtr point = Shape::quad({QPointF(0.3, 0.3), QPointF(0.3, 0.3), QPointF(0.3, 0.3), QPointF(0.3, 0.3)});
    EXPECT_DOUBLE_EQ(point->nearestEdge({0.3, 0.7}).distance, 0.4);
    EXPECT_TRUE(nearPoints(point->flipVertical()->points(), point->points()));
    // An output without height has no aspect; the turn falls back to a square surface.
    for (const QPointF& p : unitQuad()->rotate(0.5, 0)->points()) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}
