/*
 * Paints the editor overlay and the checker background into off-screen images and probes single
 * pixels to pin down what shows, in which colour and at what size. `render` turns an EditorOverlay
 * into an image measured in screen pixels, and the helpers below it count painted pixels or look
 * for a colour near a point. Positions start as fractions of the canvas box and become pixels by
 * multiplying with `side` and the zoom. The repaint test paints nothing and compares painters
 * built from two overlays instead.
 */
#include "CanvasTestSupport.h"

#include "editor/canvas/CanvasColors.h"
#include "editor/canvas/CheckerPainter.h"
#include "editor/canvas/EditorOverlayPainter.h"

#include <QImage>
#include <QPainter>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Width and height of the canvas box in canvas units: the fraction 0.5 lies at pixel 100 at zoom 1
// and at 400 at zoom 4.
constexpr double side = 200;

// The overlay of a 200 × 200 canvas box drawn at a zoom on transparent pixels.
QImage render(EditorOverlay overlay, double zoom) {
    // The overlay carries the zoom besides the painter's own scale. Both have to agree, or sizes
    // meant in screen pixels would come out wrong.
    overlay.zoom = zoom;
    if (!overlay.draft) overlay.draft = DraftNotifier::empty();
    const int pixels = static_cast<int>(side * zoom);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The painter works in canvas units, so paint() gets the unscaled 200 × 200 size at every zoom
    // while the image grows, to 800 × 800 at zoom 4.
    painter.scale(zoom, zoom);
    EditorOverlayPainter(std::move(overlay)).paint(painter, QSizeF(side, side));
    return image;
}

// Painted pixels along the row through a screen point, within ±20 px.
int paintedAcross(const QImage& image, const QPointF& at) {
    // For the point (100, 60) this scans row 60 from x = 80 to 120, 41 pixels. Columns outside the
    // image are skipped, but the row is not checked, so the point has to lie within the image
    // height. Alpha of 40 or less counts as unpainted.
    int count = 0;
    const int y = static_cast<int>(at.y());
    for (int x = static_cast<int>(at.x()) - 20; x <= static_cast<int>(at.x()) + 20; ++x)
        if (x >= 0 && x < image.width() && qAlpha(image.pixel(x, y)) > 40) ++count;
    return count;
}

// `pixel` as a premultiplied image gives it.
bool isColour(QRgb pixel, QRgb colour, int minAlpha = 200) {
    // Premultiplied channels shrink with alpha: white at alpha 128 is stored as about 128 per
    // channel. Undoing that lets a half-transparent stroke be compared with the full colour. The
    // alpha of `colour` itself is ignored.
    const QColor p = QColor::fromRgba(qUnpremultiply(pixel));
    const QColor c = QColor::fromRgba(colour);
    return p.alpha() > minAlpha && std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
           std::abs(p.blue() - c.blue()) < 40;
}

// Searches a square of 2 × reach + 1 pixels a side, 25 pixels for the default reach, and skips
// points off the image. A reach of 0 tests just the one pixel under the point, its coordinates
// truncated.
bool anyNear(const QImage& image, const QPointF& at, QRgb colour, int reach = 2, int minAlpha = 200) {
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy) {
            const QPoint p(static_cast<int>(at.x()) + dx, static_cast<int>(at.y()) + dy);
            if (image.rect().contains(p) && isColour(image.pixel(p), colour, minAlpha)) return true;
        }
    return false;
}

// A diamond, so that no edge runs along the row through its top vertex.
ShapePtr diamond() {
    // Vertices run clockwise on screen from the top: 0 is (0.5, 0.3) and 1 is (0.7, 0.5). The
    // focus, handle and midpoint checks rely on that order.
    return Shape::quad({QPointF(0.5, 0.3), QPointF(0.7, 0.5), QPointF(0.5, 0.7), QPointF(0.3, 0.5)});
}

Vertex at(double x, double y) {
    return Vertex{QPointF(x, y)};
}

}  // namespace

TEST(Overlay, AVertexSquareStaysSevenScreenPixelsAtEveryZoom) {
    for (const double zoom : {1.0, 4.0}) {
        const QImage image = render({.outline = diamond()}, zoom);
        // The vertex lands on (100, 60) at zoom 1 and (400, 240) at zoom 4. A square sized in
        // canvas units would be 28 px wide at zoom 4 and break the upper bound.
        const int across = paintedAcross(image, QPointF(0.5, 0.3) * side * zoom);
        EXPECT_GE(across, 7) << "zoom " << zoom;
        EXPECT_LE(across, 9) << "zoom " << zoom;
        EXPECT_TRUE(isColour(image.pixel((QPointF(0.5, 0.3) * side * zoom).toPoint()), 0xFFFFFFFF)) << "filled white";
    }
}

TEST(Overlay, FocusEdgeHandlesAndCurveHandlesFollowTheirRules) {
    const double zoom = 2;
    const auto screen = [&](double x, double y) { return QPointF(x, y) * side * zoom; };
    // The focused vertex in amber; an index the outline does not have draws none.
    QImage image = render({.outline = diamond(), .focusedVertex = 1}, zoom);
    // Reach 0 asks for amber at the vertex itself, pixel (280, 200).
    EXPECT_TRUE(anyNear(image, screen(0.7, 0.5), canvasColors::amber, 0));
    // Index 4 is one past the last of the four vertices.
    image = render({.outline = diamond(), .focusedVertex = 4}, zoom);
    for (const QPointF& v : {screen(0.5, 0.3), screen(0.7, 0.5), screen(0.5, 0.7), screen(0.3, 0.5)})
        EXPECT_FALSE(anyNear(image, v, canvasColors::amber));

    // Edge midpoints get squares only with the edge-handles flag.
    const QPointF midpoint = screen(0.6, 0.4);
    // The midpoint of vertices 0 and 1 is pixel (240, 160). The probe sits 2 px to its right, off
    // the diagonal edge but within a handle square, so the edge's own stroke is not mistaken for a
    // handle.
    EXPECT_FALSE(isColour(render({.outline = diamond()}, zoom).pixel(midpoint.toPoint() + QPoint(2, 0)), 0xFFFFFFFF));
    EXPECT_TRUE(isColour(render({.outline = diamond(), .edgeHandles = true}, zoom).pixel(midpoint.toPoint() + QPoint(2, 0)),
                         0xFFFFFFFF));

    // Curve handles show on a polygon, never on a quad.
    std::vector<Vertex> vertices = diamond()->vertices;
    // A handle is an offset from its vertex: (0.5, 0.3) plus (0.15, 0) ends at (0.65, 0.3), pixel
    // (260, 120).
    vertices[0].outHandle = QPointF(0.15, 0);
    const QPointF handleEnd = screen(0.65, 0.3);
    const QImage polygon = render({.outline = Shape::make({.kind = ShapeKind::polygon, .vertices = vertices})}, zoom);
    const QImage quad = render({.outline = Shape::make({.kind = ShapeKind::quad, .vertices = vertices})}, zoom);
    EXPECT_TRUE(anyNear(polygon, handleEnd, 0xFFFFFFFF, 1));
    // The absence check looks wider than the presence check, reach 3 against 1, so a handle drawn
    // slightly off would still be caught.
    EXPECT_FALSE(anyNear(quad, handleEnd, 0xFFFFFFFF, 3));
}

TEST(Overlay, TheMaskIsDrawnThroughTheLayersSurfaceMapWithTheMaskTool) {
    // A warped quad layer; its mask is the whole surface, so it runs along the layer's outline.
    const QuadMappingPtr layer = layerWith("l", Shape::quad({QPointF(0.2, 0.2), QPointF(0.8, 0.3), QPointF(0.7, 0.8), QPointF(0.3, 0.7)}));
    const auto surface = std::make_shared<const SurfaceMap>(*SurfaceMap::forMapping(*layer, QSizeF(1920, 1080)));
    const LayerMaskPtr mask = LayerMask::make({.vertices = {at(0, 0), at(1, 0), at(1, 1), at(0, 1)}});
    const auto screen = [](double x, double y) { return QPointF(x, y) * side; };
    const QImage masked = render({.mask = mask, .surfaceMap = surface, .tool = CanvasTool::mask}, 1);
    // The mask's top edge, (0, 0) to (1, 0), maps onto the layer's edge from (0.2, 0.2) to (0.8,
    // 0.3), whose middle is (0.5, 0.25), pixel (100, 50). With no outline in the overlay, amber
    // there has to come from the mask.
    EXPECT_TRUE(anyNear(masked, screen(0.5, 0.25), canvasColors::amber, 1, 60)) << "the mask's edge on the layer's top edge";
    EXPECT_TRUE(isColour(masked.pixel(screen(0.8, 0.3).toPoint()), 0xFFFFFFFF)) << "a mask point's square";
    // With another tool the mask is not drawn.
    EXPECT_FALSE(anyNear(render({.mask = mask, .surfaceMap = surface, .tool = CanvasTool::select}, 1), screen(0.5, 0.25),
                         canvasColors::amber, 1, 60));
}

TEST(Overlay, ADraftClosesFromItsThirdVertex) {
    const double zoom = 1;
    // 11 px straight below the first vertex: (40, 51) for (0.2, 0.2). Neither the first segment,
    // which runs right along y = 40, nor the closing diagonal passes there.
    const auto ringPoint = [&](const QPointF& first) { return first * side * zoom + QPointF(0, 11); };
    const Draft two = std::make_shared<const std::vector<Vertex>>(std::vector<Vertex>{at(0.2, 0.2), at(0.8, 0.2)});
    const Draft three =
        std::make_shared<const std::vector<Vertex>>(std::vector<Vertex>{at(0.2, 0.2), at(0.8, 0.2), at(0.8, 0.8)});
    const auto painted = [](const QImage& image, const QPointF& at) {
        int alpha = 0;
        // Takes the strongest of three rows, 50 to 52 here, so a ring a fraction of a pixel off
        // still counts.
        for (int dy = -1; dy <= 1; ++dy) alpha = std::max(alpha, qAlpha(image.pixel(at.toPoint() + QPoint(0, dy))));
        return alpha > 60;
    };
    EXPECT_FALSE(painted(render({.draft = two, .tool = CanvasTool::pen}, zoom), ringPoint({0.2, 0.2})));
    const QImage closed = render({.draft = three, .tool = CanvasTool::pen}, zoom);
    EXPECT_TRUE(painted(closed, ringPoint({0.2, 0.2}))) << "the ring";
    // The closing line from the last to the first vertex, fainter.
    int closing = 0;
    // The closing line runs from (160, 160) to (40, 40) through (100, 100), well away from the
    // path's segments at y = 40 and x = 160.
    for (int dx = -1; dx <= 1; ++dx) closing = std::max(closing, qAlpha(closed.pixel(100 + dx, 100)));
    EXPECT_GT(closing, 40);
    EXPECT_LT(closing, 160) << "fainter than the path";
}

TEST(Overlay, RepaintsWhenAnInputChanges) {
    const ShapePtr outline = diamond();
    const EditorOverlay base{.outline = outline, .draft = DraftNotifier::empty(), .zoom = 1};
    const EditorOverlayPainter previous(base);
    EXPECT_FALSE(EditorOverlayPainter(base).shouldRepaint(previous));
    struct Case {
        const char* what;
        EditorOverlay next;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of `base` and alters one field, so a failure names the
    // one input that shouldRepaint misses.
    const auto changed = [&](const char* what, auto change) {
        EditorOverlay next = base;
        change(next);
        cases.push_back({what, next});
    };
    // The new outline has the same four points, so outlines are told apart by object and not by
    // content, unlike the meshes below.
    changed("another outline object", [](EditorOverlay& o) { o.outline = diamond(); });
    changed("another draft list", [](EditorOverlay& o) { o.draft = std::make_shared<const std::vector<Vertex>>(); });
    changed("the tool", [](EditorOverlay& o) { o.tool = CanvasTool::hand; });
    changed("the focus", [](EditorOverlay& o) { o.focusedVertex = 0; });
    changed("the zoom", [](EditorOverlay& o) { o.zoom = 2; });
    // Ordered comparisons with NaN are false, so a check of the form |a - b| > limit would see no
    // change here.
    changed("a zoom that is no number", [](EditorOverlay& o) { o.zoom = std::nan(""); });
    changed("edge handles", [](EditorOverlay& o) { o.edgeHandles = true; });
    changed("a rubber band", [](EditorOverlay& o) { o.rubber = QRectF(0, 0, 0.1, 0.1); });
    changed("a mesh", [](EditorOverlay& o) { o.mesh = MeshWarp::flat(3, 3); });
    for (const Case& c : cases) EXPECT_TRUE(EditorOverlayPainter(c.next).shouldRepaint(previous)) << c.what;
    // An equal mesh in another object does not repaint.
    EditorOverlay meshA = base, meshB = base;
    meshA.mesh = MeshWarp::flat(3, 3);
    meshB.mesh = MeshWarp::flat(3, 3);
    EXPECT_FALSE(EditorOverlayPainter(meshB).shouldRepaint(EditorOverlayPainter(meshA)));
}

TEST(Overlay, CheckerCellsAreThirtyTwoScreenPixels) {
    for (const double zoom : {1.0, 2.0}) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        CheckerPainter::paint(painter, QSizeF(200 / zoom, 200 / zoom));
        painter.end();
        EXPECT_EQ(image.pixel(5, 5), QColor::fromRgba(0xFF4A4A4F).rgb()) << "first cell of the first row, zoom " << zoom;
        // x = 40 lies in the second 32 px cell. Cells that grew with the zoom would be 64 px wide
        // at zoom 2, and this pixel would still show the first cell's colour.
        EXPECT_EQ(image.pixel(40, 5), QColor::fromRgba(0xFF3A3A3E).rgb());
        EXPECT_EQ(image.pixel(5, 40), QColor::fromRgba(0xFF3A3A3E).rgb()) << "first cell of the second row";
        EXPECT_EQ(image.pixel(40, 40), QColor::fromRgba(0xFF4A4A4F).rgb());
    }
}
