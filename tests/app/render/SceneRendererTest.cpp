/*
 * Draws small scenes through SceneRenderer into an image and reads pixels back to check placement,
 * masks, keying, effects, fades and the skipping of values that are not finite. The fixture writes
 * its pictures into a temporary media root, and a layer's path travels from the JSON through the
 * context to the fixture's resolver. One renderer serves a whole test and keeps state for a layer
 * under its id, so the order of draws and clock steps matters. Pixel positions are mostly worked
 * out for 320 × 180, a sixth of the design resolution. The last test checks the context an
 * engine's container provides.
 */
#include "RenderTestSupport.h"

#include "model/Keyframe.h"
#include "model/Homography.h"
#include "TestSupport.h"
#include "media/MediaStoreNotifier.h"
#include "render/BandPainter.h"
#include "render/SceneRenderer.h"
#include "render/TextPass.h"
#include "model/LayerMask.h"

#include <QTemporaryDir>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::alphaAt;
using brivon::testing::layerOf;
using brivon::testing::ManualClock;
using brivon::testing::pixelIs;
using brivon::testing::sceneOf;

namespace {

const QColor grey = QColor::fromRgba(0xFF333333);

// Draws scenes of a 1920 × 1080 output at 320 × 180, with images from a temporary media root.
class SceneRendering : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure during SetUp keeps the test body from running, so no test draws without
        // its media folder.
        ASSERT_TRUE(media.isValid());
        context.setClock(clock.function());
        // Pictures are decoded within the draw that asks for them, so the very first image already
        // shows them and no test has to wait.
        context.images().setSynchronous(true);
        // Four quadrants: red, green / yellow, blue.
        QImage quadrants(64, 36, QImage::Format_RGB32);
        // The picture is 16:9 like the output, so a full-output layer shows it uncropped and the
        // quadrant borders fall at x = 160 and y = 90.
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x)
                quadrants.setPixel(x, y, y < 18 ? (x < 32 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : (x < 32 ? qRgb(255, 255, 0) : qRgb(0, 0, 255)));
        save(quadrants, "quadrants.png");
        // Black left half, white right half.
        QImage halves(64, 36, QImage::Format_RGB32);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x) halves.setPixel(x, y, x < 32 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        save(halves, "halves.png");
        // Cyan with a magenta middle half in both directions.
        QImage ring(64, 36, QImage::Format_RGB32);
        // The magenta part covers columns 16 to 47 and rows 9 to 26; on a full 320 × 180 output
        // that is x from 80 to 240 and y from 45 to 135.
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x) ring.setPixel(x, y, x >= 16 && x < 48 && y >= 9 && y < 27 ? qRgb(255, 0, 255) : qRgb(0, 255, 255));
        save(ring, "ring.png");
    }

    void save(const QImage& image, const QString& name) {
        QDir().mkpath(media.filePath("library"));
        // ASSERT_TRUE returns from save alone, so SetUp carries on to the next picture, but the
        // recorded failure still stops the test body.
        ASSERT_TRUE(image.save(media.filePath("library/" + name)));
    }

    // The image starts transparent and is new for each call, while the renderer is the fixture's
    // own. Drawing the same scene again therefore continues a fade instead of starting over.
    // Without players, a video layer has no frame to show.
    QImage draw(const ScenePtr& scene, QSize size = QSize(320, 180), const VideoPlayers& players = {}) {
        QImage image = brivon::testing::blankImage(size);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.paint(painter, size, *scene, players, false);
        return image;
    }

    // The pixel of a point of a quad layer's content (unit coordinates).
    static QPoint pixelOf(const std::vector<QPointF>& quad, QPointF unit) {
        // The result is dereferenced unchecked, so the quad must be one that has a perspective
        // map. Unit (0, 0) goes to the first vertex: (0.1, 0.1) lands at about pixel (32, 18). The
        // scale is fixed to draw's default size.
        const Homography h = *unitSquareToQuad({quad[0], quad[1], quad[2], quad[3]});
        const QPointF p = applyHomography(h, unit);
        return QPoint(static_cast<int>(p.x() * 320), static_cast<int>(p.y() * 180));
    }

    // Members are built in this order and destroyed in reverse: the context's clock and resolver
    // refer to the members above it, and the renderer refers to the context, so moving one of them
    // changes what is alive when it is used.
    ManualClock clock;
    QTemporaryDir media;
    std::function<std::optional<QString>(const QString&)> resolver = [this](const QString& path) -> std::optional<QString> {
        if (path.startsWith("missing/")) return std::nullopt;
        return media.filePath(path);
    };
    // The lambda looks up the resolver member at each call rather than copying it, so a test can
    // replace the resolver after the context exists.
    RenderContext context{[this](const QString& path) { return resolver(path); }};
    SceneRenderer renderer{context};
};

// A layer over the whole output in one colour. JSON has no hexadecimal numbers, so the colour is
// written in decimal: 0xFFFF0000 becomes 4294901760.
QuadMappingPtr fullColour(const QString& id, quint32 argb) {
    return layerOf(R"({"id": ")" + id.toStdString() + R"(", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                       "paint": {"type": "color", "argb": )" + std::to_string(argb) + "}}");
}

}  // namespace

TEST_F(SceneRendering, AWarpedQuadPutsTheContentCornersOnItsVertices) {
    // These are the same vertices as in the JSON below; pixelOf computes the probe positions from
    // them, so the two must change together.
    const std::vector<QPointF> quad{{0.1, 0.1}, {0.6, 0.2}, {0.7, 0.9}, {0.2, 0.8}};
    const ScenePtr scene = sceneOf({layerOf(R"({"id": "a", "shape": {"kind": "quad", "vertices": [[0.1,0.1],[0.6,0.2],[0.7,0.9],[0.2,0.8]]},
                                              "paint": {"type": "image", "path": "library/quadrants.png"}})")});
    const QImage image = draw(scene);
    struct Probe {
        QPointF unit;
        QColor colour;
    };
    // Close to the centre too, where the perspective puts the middle at the diagonals' crossing.
    for (const Probe& p : {Probe{{0.25, 0.25}, Qt::red}, Probe{{0.75, 0.25}, Qt::green}, Probe{{0.75, 0.75}, Qt::blue},
                           Probe{{0.25, 0.75}, Qt::yellow}, Probe{{0.45, 0.45}, Qt::red}, Probe{{0.55, 0.55}, Qt::blue}}) {
        const QPoint px = pixelOf(quad, p.unit);
        // The tolerance of 24 leaves room for smooth scaling, which mixes neighbouring colours
        // near the quadrant borders.
        EXPECT_TRUE(pixelIs(image, px.x(), px.y(), p.colour, 24)) << p.unit.x() << "," << p.unit.y();
    }
    // Zero tolerance includes alpha, so this expects opaque black although the image began
    // transparent: the renderer has to lay a black ground under the layers.
    EXPECT_TRUE(pixelIs(image, 300, 10, Qt::black, 0));
    EXPECT_TRUE(pixelIs(image, 10, 170, Qt::black, 0));
    EXPECT_EQ(renderer.layer("a")->lastPlacement(), QuadRenderer::Placement::warp);
}

TEST_F(SceneRendering, TrianglesCoverFitTheSurfaceAndClipToTheirOutline) {
    // Bounds 0.1..0.6 × 0.1..0.6 of a 16:9 output: 80 × 45 pixels, exactly the surface's ratio.
    const ScenePtr scene = sceneOf({layerOf(R"({"id": "t", "shape": {"kind": "triangle", "vertices": [[0.35,0.1],[0.6,0.6],[0.1,0.6]]},
                                              "paint": {"type": "image", "path": "library/quadrants.png"},
                                              "mask": {"vertices": [[0,0],[0.5,0],[0.5,1],[0,1]]}})")});
    const QImage image = draw(scene);
    // The bottom-left of the content shows at the triangle's bottom-left; the mask, applied on
    // the design surface, leaves its right half black.
    EXPECT_TRUE(pixelIs(image, 45, 100, Qt::yellow, 24));
    // On this row the triangle reaches from about x = 39 to x = 185, so the black here comes from
    // the mask, which ends at x = 112, and not from the outline.
    EXPECT_TRUE(pixelIs(image, 150, 100, Qt::black, 24));
    EXPECT_TRUE(pixelIs(image, 108, 30, Qt::red, 24));
    // Inside the bounds, outside the triangle.
    EXPECT_TRUE(pixelIs(image, 40, 25, Qt::black, 0));
    // A triangle has no four corners to warp onto, so its content is fitted to its bounds.
    EXPECT_EQ(renderer.layer("t")->lastPlacement(), QuadRenderer::Placement::fit);
}

TEST_F(SceneRendering, MasksClipWithFeatherAndInversion) {
    const auto masked = [&](const std::string& mask) {
        return draw(sceneOf({layerOf(R"({"id": "m", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                          "paint": {"type": "color", "argb": 4294901760}, "mask": )" + mask + "}")}));
    };
    // On the full output the square spans x from 80 to 240 and y from 45 to 135, which makes (160,
    // 90) its centre and (80, 90) a point on its left edge.
    const std::string square = R"("vertices": [[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]])";
    const QImage hard = masked("{" + square + "}");
    EXPECT_TRUE(pixelIs(hard, 160, 90, Qt::red, 0));
    EXPECT_TRUE(pixelIs(hard, 20, 20, Qt::black, 0));
    // A mask with a hard edge leaves nothing in the context's mask cache.
    EXPECT_EQ(context.masks().size(), 0u);

    const QImage inverted = masked("{" + square + R"(, "inverted": true})");
    EXPECT_TRUE(pixelIs(inverted, 160, 90, Qt::black, 0));
    EXPECT_TRUE(pixelIs(inverted, 20, 20, Qt::red, 0));

    const QImage soft = masked("{" + square + R"(, "feather": 60.0})");
    EXPECT_TRUE(pixelIs(soft, 160, 90, Qt::red, 0));
    // The feather is centred on the mask's edge, so the edge itself is half covered: 255 / 2 is
    // about 128.
    EXPECT_NEAR(qRed(soft.pixel(80, 90)), 128, 24);
    EXPECT_TRUE(pixelIs(soft, 10, 90, Qt::black, 0));
    // Only the feathered mask has added an entry; the two hard ones drawn before it added none.
    EXPECT_EQ(context.masks().size(), 1u);

    const QImage softHole = masked("{" + square + R"(, "feather": 60.0, "inverted": true})");
    EXPECT_TRUE(pixelIs(softHole, 160, 90, Qt::black, 0));
    EXPECT_TRUE(pixelIs(softHole, 0, 0, Qt::red, 0));
    // Inversion turns the coverage round, and half coverage stays half, so the edge has the same
    // value as in the mask that is not inverted.
    EXPECT_NEAR(qRed(softHole.pixel(80, 90)), 128, 24);
}

TEST_F(SceneRendering, LumaKeyLetsDarkPartsThroughIncludingDarkEffects) {
    const auto keyed = [&](bool key, const std::string& effects) {
        // The keyed layer spans x from 64 to 192 and y from 36 to 108, with the border between its
        // black and white halves at x = 128. The red layer beneath shows wherever the key lets it
        // through.
        return draw(sceneOf({fullColour("under", 0xFFFF0000),
                             layerOf(R"({"id": "key", "shape": {"kind": "quad", "vertices": [[0.2,0.2],[0.6,0.2],[0.6,0.6],[0.2,0.6]]},
                                        "paint": {"type": "image", "path": "library/halves.png"}, "lumaKey": )" +
                                     std::string(key ? "true" : "false") + effects + "}")}));
    };
    const QImage plain = keyed(true, "");
    EXPECT_TRUE(pixelIs(plain, 80, 72, Qt::red, 4));    // the black half
    EXPECT_TRUE(pixelIs(plain, 176, 72, Qt::white, 4));  // the white half

    // An offset of 60 design pixels is 10 here, so the shadow sticks out from x = 192 to x = 202,
    // where the probe at x = 199 finds it.
    const std::string shadow = R"(, "effects": {"shadow": {"dx": 60.0, "dy": 0.0, "blur": 0.0, "argb": 4278190080}})";
    const QImage withShadow = keyed(true, shadow);
    EXPECT_TRUE(pixelIs(withShadow, 80, 72, Qt::red, 4));
    EXPECT_TRUE(pixelIs(withShadow, 176, 72, Qt::white, 4));
    EXPECT_TRUE(pixelIs(withShadow, 199, 72, Qt::red, 4));  // the shadow, black, keyed away

    // Without the key the same probes must be black. This shows that the shadow really reaches x =
    // 199 and that the red above comes from keying, not from a shadow that was never drawn.
    const QImage unkeyed = keyed(false, shadow);
    EXPECT_TRUE(pixelIs(unkeyed, 80, 72, Qt::black, 4));
    EXPECT_TRUE(pixelIs(unkeyed, 199, 72, Qt::black, 4));
}

TEST_F(SceneRendering, EffectsFollowTheShapeOnlyForShapesThatShowSomething) {
    const auto withPaint = [&](const std::string& paint) {
        return draw(sceneOf({layerOf(R"({"id": "e", "shape": {"kind": "quad", "vertices": [[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]},
                                          "paint": )" + paint + R"(, "effects": {"stroke": {"width": 24.0, "argb": 4278255360}}})")}));
    };
    // 24 pixels of a 1080-high output are 4 here: 2 outside the edge at x = 80.
    const QImage colour = withPaint(R"({"type": "color", "argb": 4294901760})");
    // The stroke lies half on each side of the edge, so it covers x from 78 to 82: pixel 79 is
    // inside it and pixel 77 just outside.
    EXPECT_TRUE(pixelIs(colour, 79, 90, Qt::green, 0));
    EXPECT_TRUE(pixelIs(colour, 77, 90, Qt::black, 0));
    EXPECT_TRUE(pixelIs(colour, 120, 90, Qt::red, 0));

    // A layer without paint gets no stroke either, though its shape is the same.
    const QImage none = withPaint(R"({"type": "none"})");
    EXPECT_TRUE(pixelIs(none, 79, 90, Qt::black, 0));

    // A text layer strokes its letters, not its shape.
    const QImage text = withPaint(R"({"type": "text", "text": "I", "size": 0.5, "argb": 4294967295})");
    EXPECT_TRUE(pixelIs(text, 79, 90, Qt::black, 0));
    int green = 0;
    // The row through the middle crosses the upright of the letter. Counting green pixels avoids
    // depending on the font's exact metrics, and the wide tolerance of 40 admits smoothed edges.
    for (int x = 80; x < 240; ++x) green += brivon::testing::near(text.pixel(x, 90), Qt::green, 40) ? 1 : 0;
    EXPECT_GE(green, 2);
}

TEST_F(SceneRendering, ArcTextIsDrawnOnTheLayer) {
    const auto textLayer = [&](double arc) {
        return draw(sceneOf({layerOf(R"({"id": "txt", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                          "paint": {"type": "text", "text": "BRIVON", "size": 0.2, "argb": 4294967295, "arc": )" +
                                     std::to_string(arc) + "}}")}));
    };
    const auto whiteIn = [](const QImage& image, QRect area) {
        int count = 0;
        // QRect's bottom and right are the last row and column inside the rectangle, hence the
        // inclusive comparisons.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) count += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
        return count;
    };
    const QImage arched = textLayer(120);
    const QImage straight = textLayer(0);
    // A lower bound on all white pixels makes sure that the arched text was drawn at all before
    // its position is compared.
    EXPECT_GT(whiteIn(arched, QRect(0, 0, 320, 180)), 300);
    // The ends of an arch hang lower than straight text's: white at the bottom corners' height.
    EXPECT_GT(whiteIn(arched, QRect(90, 104, 40, 30)), whiteIn(straight, QRect(90, 104, 40, 30)) + 20);
}

TEST_F(SceneRendering, ContentTransformAndEllipseWorkOnTheDesignSurface) {
    const auto ringLayer = [&](const std::string& extra, const std::string& kind = "quad") {
        return draw(sceneOf({layerOf(R"({"id": "r", "shape": {"kind": ")" + kind + R"(", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                          "paint": {"type": "image", "path": "library/ring.png"})" + extra + "}")}));
    };
    const QImage plain = ringLayer("");
    EXPECT_TRUE(pixelIs(plain, 20, 20, Qt::cyan, 8));
    EXPECT_TRUE(pixelIs(plain, 160, 90, Qt::magenta, 8));
    // Scale 2 about the centre: only the middle quarter shows.
    const QImage doubled = ringLayer(R"(, "content": {"x": 0.0, "y": 0.0, "scale": 2.0, "rotation": 0.0})");
    // At scale 2 the magenta part, 160 × 90 pixels before, fills the whole output, so points near
    // two opposite corners are both magenta.
    EXPECT_TRUE(pixelIs(doubled, 20, 20, Qt::magenta, 8));
    EXPECT_TRUE(pixelIs(doubled, 300, 170, Qt::magenta, 8));
    // Half size moved right by a quarter: the surface's left part is empty.
    const QImage moved = ringLayer(R"(, "content": {"x": 0.25, "y": 0.0, "scale": 0.5, "rotation": 0.0})");
    // The halved content is 160 × 90 pixels, and the offset of 0.25 moves its centre from x = 160
    // to x = 240. It starts at x = 160, so x = 100 is left empty.
    EXPECT_TRUE(pixelIs(moved, 100, 90, Qt::black, 0));
    EXPECT_TRUE(pixelIs(moved, 240, 90, Qt::magenta, 8));
    // An ellipse cuts its content to the inscribed oval.
    const QImage oval = ringLayer("", "ellipse");
    // The corner lies outside the oval, while the point at the top centre lies just inside it and
    // still shows the picture's cyan border.
    EXPECT_TRUE(pixelIs(oval, 3, 3, Qt::black, 0));
    EXPECT_TRUE(pixelIs(oval, 160, 5, Qt::cyan, 8));
}

TEST_F(SceneRendering, MeshesDrawPerCellWithoutSeamsUnlessFlat) {
    const auto meshLayer = [&](const std::string& offsets) {
        return sceneOf({layerOf(R"({"id": "w", "shape": {"kind": "quad", "vertices": [[0.1,0.1],[0.9,0.1],[0.9,0.9],[0.1,0.9]]},
                                   "paint": {"type": "color", "argb": 4294901760},
                                   "mesh": {"cols": 2, "rows": 2, "offsets": )" + offsets + "}}")});
    };
    // Two columns and two rows have 3 × 3 points, hence nine offsets. When all are zero the mesh
    // bends nothing and the layer takes the plain warp.
    draw(meshLayer("[[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0]]"));
    EXPECT_EQ(renderer.layer("w")->lastPlacement(), QuadRenderer::Placement::warp);

    // Only the fifth offset, the middle point, is moved; that is enough to switch to drawing cell
    // by cell.
    const QImage bent = draw(meshLayer("[[0,0],[0,0],[0,0],[0,0],[0.05,0.05],[0,0],[0,0],[0,0],[0,0]]"));
    EXPECT_EQ(renderer.layer("w")->lastPlacement(), QuadRenderer::Placement::mesh);
    // The layer spans x from 32 to 288 and y from 18 to 162, and the loops stay a few pixels
    // inside it. A seam between cells would let the black ground through and lower the red. ASSERT
    // stops at the first bad pixel instead of reporting thousands.
    for (int y = 20; y < 160; ++y)
        for (int x = 36; x < 284; ++x) ASSERT_GT(qRed(bent.pixel(x, y)), 240) << x << "," << y;
    EXPECT_TRUE(pixelIs(bent, 30, 90, Qt::black, 0));

    // At half opacity the cells' overlaps do not show: the layer is put down as one picture.
    const QImage faint = draw(meshLayer("[[0,0],[0,0],[0,0],[0,0],[0.05,0.05],[0,0],[0,0],[0,0],[0,0]]")
                                  ->copyWith({.mappings = std::vector{layerOf(R"({"id": "w", "opacity": 0.5,
                                      "shape": {"kind": "quad", "vertices": [[0.1,0.1],[0.9,0.1],[0.9,0.9],[0.1,0.9]]},
                                      "paint": {"type": "color", "argb": 4294901760},
                                      "mesh": {"cols": 2, "rows": 2, "offsets": [[0,0],[0,0],[0,0],[0,0],[0.05,0.05],[0,0],[0,0],[0,0],[0,0]]}})")}}));
    // Cells blended one by one would give about 191 where two overlap (0.5 + 0.5 × 0.5 = 0.75 of
    // 255), far outside the tolerance of 2.
    for (int y = 20; y < 160; ++y)
        for (int x = 36; x < 284; ++x) ASSERT_NEAR(qRed(faint.pixel(x, y)), 128, 2) << x << "," << y;
}

TEST_F(SceneRendering, PaintChangesAndVisibilityFadeOverTheTransition) {
    const auto scene = [](quint32 argb, bool visible = true) {
        return sceneOf({layerOf(R"({"id": "f", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                   "paint": {"type": "color", "argb": )" + std::to_string(argb) + R"(}, "visible": )" +
                                (visible ? "true" : "false") + "}")},
                       300ms);
    };
    // The first draw shows the layer at full strength at once; there is no earlier state to fade
    // from.
    EXPECT_TRUE(pixelIs(draw(scene(0xFFFF0000)), 160, 90, Qt::red, 0));
    // The clock has not moved since the change, so the fade to blue is at its start and the old
    // red is still shown unmixed.
    EXPECT_TRUE(pixelIs(draw(scene(0xFF0000FF)), 160, 90, Qt::red, 0));
    clock.now += 150;
    const QImage half = draw(scene(0xFF0000FF));
    EXPECT_TRUE(renderer.isAnimating());
    // The bounds are loose on purpose of the check: both colours must be present halfway, without
    // fixing the exact mix.
    EXPECT_GT(qRed(half.pixel(160, 90)), 40);
    EXPECT_GT(qBlue(half.pixel(160, 90)), 100);
    clock.now += 150;
    EXPECT_TRUE(pixelIs(draw(scene(0xFF0000FF)), 160, 90, Qt::blue, 0));
    EXPECT_FALSE(renderer.isAnimating());

    // Hiding fades to nothing over the transition.
    draw(scene(0xFF0000FF, false));
    // The draw above starts the fade at the clock's present time. Moving the clock before that
    // draw would not count towards the fade.
    clock.now += 150;
    EXPECT_NEAR(qBlue(draw(scene(0xFF0000FF, false)).pixel(160, 90)), 128, 6);
    clock.now += 150;
    EXPECT_TRUE(pixelIs(draw(scene(0xFF0000FF, false)), 160, 90, Qt::black, 0));
}

TEST_F(SceneRendering, KeyframedOpacityAndZeroTransitionsCut) {
    const auto layer = [](double opacity, bool keyframed) {
        QuadMappingPtr l = layerOf(R"({"id": "k", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                      "paint": {"type": "color", "argb": 4294967295}})");
        // The opacity is set as the base value in both cases, so the layers with and without a
        // keyframe differ in nothing but the keyframe.
        l = l->withBaseValue(AnimProp::opacity(), opacity);
        return keyframed ? l->withKeyframe(AnimProp::opacity(), 0us, opacity) : l;
    };
    draw(sceneOf({layer(1, true)}, 300ms));
    // The clock stands still between the two draws, so a fade would still show 255. The keyframed
    // value must apply at once: 0.2 × 255 = 51.
    EXPECT_NEAR(qRed(draw(sceneOf({layer(0.2, true)}, 300ms)).pixel(160, 90)), 51, 3);

    // A renderer of its own has no state for layer "k", so the first paint below sets the starting
    // opacity of 1 and the second changes it without a transition.
    SceneRenderer cut(context);
    QImage image = brivon::testing::blankImage(QSize(320, 180));
    QPainter painter(&image);
    cut.paint(painter, QSize(320, 180), *sceneOf({layer(1, false)}, 0ms), {}, false);
    cut.paint(painter, QSize(320, 180), *sceneOf({layer(0.2, false)}, 0ms), {}, false);
    // The painter must let go of the image before its pixels are read. Both paints went into this
    // image, so 51 also needs the second one to cover the first one's white with black.
    painter.end();
    EXPECT_NEAR(qRed(image.pixel(160, 90)), 51, 3);
}

TEST_F(SceneRendering, LayersWithoutFiniteGeometryAreSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // JSON cannot express NaN, so this layer is built directly.
    const QuadMappingPtr nanLayer = QuadMapping::make(
        {.id = "nan", .shape = Shape::quad({{0.1, 0.1}, {nan, 0.1}, {0.9, 0.9}, {0.1, 0.9}}), .paint = ColorPaint::make(0xFFFFFFFF)});
    // Three of the corners lie on the line y = 0, so no invertible perspective map exists. The
    // glow checks that effects are dropped along with the layer.
    const QuadMappingPtr collinear = layerOf(R"({"id": "line", "shape": {"kind": "quad", "vertices": [[0,1],[1,0],[2,0],[3,0]]},
                                               "paint": {"type": "color", "argb": 4294967295}, "effects": {"glow": {"radius": 20.0, "argb": 4294967295}}})");
    // These coordinates are finite, but a double ends near 1.8e308, so scaling them to pixels
    // overflows to infinity.
    const QuadMappingPtr huge = layerOf(R"({"id": "huge", "shape": {"kind": "ellipse", "vertices": [[0,0],[1e308,0],[1e308,1e308],[0,1e308]]},
                                          "paint": {"type": "color", "argb": 4294967295}})");
    const QImage image = draw(sceneOf({nanLayer, collinear, huge, fullColour("ok", 0xFF00FF00)}));
    // The green layer comes last, so it shows only if the layers before it neither stopped the
    // drawing nor left the painter unusable.
    EXPECT_TRUE(pixelIs(image, 160, 90, Qt::green, 0));
    EXPECT_EQ(renderer.layer("nan")->lastPlacement(), QuadRenderer::Placement::none);
    EXPECT_EQ(renderer.layer("line")->lastPlacement(), QuadRenderer::Placement::none);

    // What moves the content on its surface counts too: a content transform, a mask or a handle.
    const double inf = std::numeric_limits<double>::infinity();
    // Here the faulty layer lies on top: drawn by mistake, it would cover the green with red.
    const QuadMappingPtr red = fullColour("x", 0xFFFF0000);
    const std::vector<Vertex> triangle{{QPointF(0, 0)}, {QPointF(1, 0)}, {QPointF(0.5, 1)}};
    std::vector<Vertex> curved = triangle;
    // The vertex itself stays finite; only the handle that bends the edge after it is undefined.
    curved[1].outHandle = QPointF(nan, 0.1);
    const std::pair<const char*, QuadMappingPtr> layers[] = {
        {"content offset", red->copyWith({.content = ContentTransform{.offset = QPointF(nan, 0)}})},
        {"content overflowing", red->copyWith({.content = ContentTransform{.scale = 1e308}})},
        {"mask vertex", red->copyWith({.mask = LayerMask::make({.vertices = {{QPointF(inf, 0)}, triangle[1], triangle[2]}})})},
        {"mask feather", red->copyWith({.mask = LayerMask::make({.vertices = triangle, .feather = nan})})},
        {"handle", red->copyWith({.shape = Shape::triangle({})->copyWith({.vertices = curved})})},
    };
    for (const auto& [name, layer] : layers) {
        // The layers share the id "x", and the scene has no transition, so each one replaces the
        // last at once and no fade mixes two cases.
        EXPECT_TRUE(pixelIs(draw(sceneOf({fullColour("ok", 0xFF00FF00), layer})), 160, 90, Qt::green, 0)) << name;
        EXPECT_EQ(renderer.layer("x")->lastPlacement(), QuadRenderer::Placement::none) << name;
    }
}

TEST_F(SceneRendering, EffectsAndOpacityWithoutFiniteValuesLeaveTheRestDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QuadMappingPtr square = layerOf(R"({"id": "s", "shape": {"kind": "quad", "vertices": [[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]},
                                             "paint": {"type": "color", "argb": 4294901760}})");
    // The undrawable effects go; the stroke beside them stays.
    const LayerEffects effects{.stroke = StrokeEffect{.width = 24, .argb = 0xFF00FF00},
                               .shadow = ShadowEffect{.offset = QPointF(nan, 8), .blur = 4, .argb = 0xFF0000FF},
                               .glow = GlowEffect{.radius = inf, .argb = 0xFF0000FF},
                               .bevel = BevelEffect{.depth = nan}};
    const QImage decorated = draw(sceneOf({square->copyWith({.effects = effects})}));
    EXPECT_TRUE(pixelIs(decorated, 160, 90, Qt::red, 0));
    EXPECT_TRUE(pixelIs(decorated, 79, 90, Qt::green, 0));
    // This point is 20 pixels left of the square, beyond the stroke. The shadow and the glow are
    // blue, so a trace of either would show against the black.
    EXPECT_TRUE(pixelIs(decorated, 60, 90, Qt::black, 0));
    // Text goes through its own list of passes, which must drop the same effects. What remains is
    // the stroke, at twice its width (48 for 24), and the plain letters.
    EXPECT_EQ(textPasses(effects, 1), (std::vector<TextPass>{{.argb = 0xFF00FF00, .strokeWidth = 48}, TextPass::plain()}));

    // An undefined opacity hides the layer, and a defined one brings it back. Copies refuse such
    // a number, so the record is built as it could come from elsewhere.
    QuadMapping undefined = *square;
    undefined.opacity = nan;
    const ScenePtr hidden = sceneOf({QuadMapping::make(std::move(undefined))}, 300ms);
    draw(hidden);
    // The layer was fully visible in the draw before, so the clock has to pass the whole
    // transition before it is gone.
    clock.now += 300;
    EXPECT_TRUE(pixelIs(draw(hidden), 160, 90, Qt::black, 0));
    // Arithmetic with NaN yields NaN, so an undefined opacity kept as the start of a fade could
    // spoil the values after it. The red at the end shows that the layer recovers.
    draw(sceneOf({square}, 300ms));
    clock.now += 300;
    EXPECT_TRUE(pixelIs(draw(sceneOf({square}, 300ms)), 160, 90, Qt::red, 0));
}

TEST_F(SceneRendering, MissingPicturesShowGreyAndAnUnreadyMediaStoreRaises) {
    const auto picture = [&](const std::string& paint) {
        return draw(sceneOf({layerOf(R"({"id": "p", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]}, "paint": )" + paint + "}")}));
    };
    EXPECT_TRUE(pixelIs(picture(R"({"type": "image", "path": "library/absent.png"})"), 160, 90, grey, 0));
    // The resolver gives no path at all for this prefix, whereas the picture before it has a path
    // but no file. Both end in the same grey.
    EXPECT_TRUE(pixelIs(picture(R"({"type": "image", "path": "missing/elsewhere.png"})"), 160, 90, grey, 0));
    // No players are passed to draw, so the video has no frame and gets the grey as well.
    EXPECT_TRUE(pixelIs(picture(R"({"type": "video", "path": "library/clip.mp4"})"), 160, 90, grey, 0));
    EXPECT_TRUE(pixelIs(picture(R"({"type": "none"})"), 160, 90, Qt::black, 0));

    // An exception differs from an empty result: a path that cannot be resolved is shown as grey,
    // but a store that is not ready must reach the caller through paint.
    resolver = [](const QString&) -> std::optional<QString> { throw std::logic_error("MediaStore.init() não foi chamado"); };
    EXPECT_THROW(picture(R"({"type": "image", "path": "library/quadrants.png"})"), std::logic_error);
    // Colours need no media.
    EXPECT_TRUE(pixelIs(picture(R"({"type": "color", "argb": 4294901760})"), 160, 90, Qt::red, 0));
}

TEST_F(SceneRendering, LargePicturesDrawnInBandsMatchOnePass) {
    // The layers overlap and combine what is hardest to split into bands: blur and feather, which
    // depend on neighbouring pixels, and opacity, keying and mesh cells, which are put together
    // before they reach the output.
    const ScenePtr scene = sceneOf({
        layerOf(R"({"id": "a", "shape": {"kind": "quad", "vertices": [[0.05,0.1],[0.6,0.05],[0.7,0.9],[0.1,0.8]]},
                    "paint": {"type": "image", "path": "library/quadrants.png"}, "opacity": 0.7,
                    "mask": {"vertices": [[0.1,0.1],[0.9,0.2],[0.8,0.9],[0.2,0.8]], "feather": 30.0},
                    "effects": {"shadow": {"dx": 20.0, "dy": 30.0, "blur": 24.0, "argb": 3422552064},
                                "stroke": {"width": 8.0, "argb": 4294967295}}})"),
        layerOf(R"({"id": "b", "shape": {"kind": "quad", "vertices": [[0.3,0.2],[0.95,0.2],[0.95,0.95],[0.3,0.95]]},
                    "paint": {"type": "image", "path": "library/halves.png"}, "lumaKey": true, "opacity": 0.8,
                    "mesh": {"cols": 2, "rows": 2, "offsets": [[0,0],[0,0],[0,0],[0,0],[0.05,-0.04],[0,0],[0,0],[0,0],[0,0]]}})"),
    });
    const QSize size(1280, 720);
    // The scene is prepared once and drawn twice, so a difference between the pictures can only
    // come from the way they were painted.
    const SceneDrawing drawing = renderer.prepare(size, *scene, {}, false, 1);
    const auto picture = [&](bool bands) {
        QImage image = brivon::testing::blankImage(size);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        if (bands)
            BandPainter::draw(painter, [&](QPainter& p) { drawing.draw(p); });
        else
            drawing.draw(painter);
        return image;
    };
    const QImage whole = picture(false);
    const QImage banded = picture(true);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            differing += brivon::testing::near(whole.pixel(x, y), QColor::fromRgba(qUnpremultiply(banded.pixel(x, y))), 2) ? 0 : 1;
    EXPECT_EQ(differing, 0);
    // Two empty pictures would match as well, so this makes sure that something was drawn.
    EXPECT_FALSE(whole == brivon::testing::blankImage(size));
}

TEST(RenderContextOfAnEngine, ResolvesMediaThroughTheEnginesStoreOnceItIsReady) {
    QTemporaryDir root;
    state::Container container({mediaRootProvider.overrideWithValue(root.path()),
                                assetFolderProvider.overrideWithValue(QString())});
    const std::shared_ptr<RenderContext> context = container.read(renderContextProvider);
    // The context can be had before the store is ready; it is resolving a path that throws until
    // init has finished.
    EXPECT_THROW(context->resolve("library/a.png"), MediaStoreNotReady);
    brivon::testing::await(container.notifier(mediaStoreProvider).init());
    EXPECT_EQ(context->resolve("library/a.png"), QDir(root.path()).filePath("library/a.png"));
    // A path that climbs out of the media root gives an empty result, not an exception.
    EXPECT_EQ(context->resolve("../a.png"), std::nullopt);
    // The store becoming ready does not replace the context, so holders of the earlier pointer go
    // on sharing the same one.
    EXPECT_EQ(container.read(renderContextProvider), context);
}
