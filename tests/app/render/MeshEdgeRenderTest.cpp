/*
 * Draws quad layers with a mesh on black and measures the pixels against the mesh's outer grid
 * line. One test looks for light beyond that line, the other for uneven brightness inside it, each
 * with a plain colour and with a picture read from a temporary folder. Both go through `drawMesh`,
 * which builds the layer from JSON, and reuse one renderer for all their cases.
 */
#include "MeshEdgeCases.h"
#include "RenderTestSupport.h"
#include "WhitePicture.h"

#include "render/SceneRenderer.h"

#include <QTemporaryDir>

using namespace brivon;
using brivon::testing::greenInside;
using brivon::testing::layerOf;
using brivon::testing::meshEdgeCases;
using brivon::testing::putWhitePicture;
using brivon::testing::sceneOf;
using brivon::testing::litPixels;
using brivon::testing::outerGridLine;

namespace {

// One quad layer of the case's vertices and mesh, filled with `paint`, drawn on black.
template <typename Case>
QImage drawMesh(SceneRenderer& renderer, const Case& c, const std::string& paint, QSize size) {
    const ScenePtr scene = sceneOf({layerOf(R"({"id": "m", "shape": {"kind": "quad", "vertices": )" + c.verticesJson() +
                                            R"(}, "paint": )" + paint + R"(, "mesh": )" + c.meshJson() + "}")});
    QImage image = brivon::testing::blankImage(size, Qt::black);
    {
        // The painter has to finish before the image is returned and read, so it lives in its own
        // block.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.paint(painter, size, *scene, {}, false);
    }
    return image;
}

}  // namespace

TEST(MeshEdgeRendering, NothingIsDrawnBeyondTheOuterGridLine) {
    QTemporaryDir media;
    // A fatal failure in a helper leaves only the helper; the macro ends the test too, before it
    // draws without a picture.
    ASSERT_NO_FATAL_FAILURE(putWhitePicture(media));
    RenderContext context{[&media](const QString& path) -> std::optional<QString> { return media.filePath(path); }};
    // Pictures otherwise load on worker threads, and the single drawing of each case could leave
    // the image out.
    context.images().setSynchronous(true);
    SceneRenderer renderer{context};

    const QSize size(640, 360);
    const std::string paints[] = {R"({"type": "color", "argb": 4294967295})",
                                  R"({"type": "image", "path": "library/white.png"})"};
    for (const auto& c : meshEdgeCases()) {
        for (const std::string& paint : paints) {
            SCOPED_TRACE(c.name + ", " + paint);
            const QImage image = drawMesh(renderer, c, paint, size);
            const brivon::testing::LitPixels lit = litPixels(image, outerGridLine(c, size), 2);
            EXPECT_EQ(lit.outside, 0);
            // Without this an empty picture would pass the check above; the bound is a quarter of
            // all pixels, 57600.
            EXPECT_GT(lit.inside, 640 * 360 / 4) << "the layer shows";
        }
    }
}

// The cells overlap so that no seam shows: see-through content must not be covered twice there.
TEST(MeshEdgeRendering, SeeThroughContentIsEvenAcrossTheCells) {
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
    QImage half(64, 36, QImage::Format_ARGB32);
    half.fill(qRgba(255, 255, 255, 128));
    ASSERT_TRUE(half.save(media.filePath("library/half.png")));
    RenderContext context{[&media](const QString& path) -> std::optional<QString> { return media.filePath(path); }};
    context.images().setSynchronous(true);
    SceneRenderer renderer{context};

    const QSize size(640, 360);
    const std::string paints[] = {R"({"type": "color", "argb": 2164260863})",
                                  R"({"type": "image", "path": "library/half.png"})"};
    for (const auto& c : brivon::testing::meshBentCases()) {
        for (const std::string& paint : paints) {
            SCOPED_TRACE(c.name + ", " + paint);
            const QImage image = drawMesh(renderer, c, paint, size);
            const brivon::testing::GreenRange green = greenInside(image, outerGridLine(c, size), 2);
            // White at alpha 128 over black gives 128. A spot covered twice would give about 192
            // (128 plus half of the remaining 127), so a tolerance of 3 tells the two apart.
            EXPECT_NEAR(green.least, 128, 3);
            EXPECT_NEAR(green.most, 128, 3);
        }
    }
}
