/*
 * Draws mesh-warped layers through the native compositor and measures the pixels that come out.
 * The shared cases supply vertices and mesh as JSON text, which is spliced into a one-layer scene
 * and rendered at time 0. The line from outerGridLine then divides the frame: one test looks for
 * light beyond it, the other for the spread of green within it.
 */
#include "MeshEdgeCases.h"

#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace brivon;
using brivon::testing::greenInside;
using brivon::testing::meshEdgeCases;
using brivon::testing::litPixels;
using brivon::testing::outerGridLine;

TEST(NativeMeshEdge, NothingIsDrawnBeyondTheOuterGridLine) {
    const QSize size(640, 360);
    for (const auto& c : meshEdgeCases()) {
        SCOPED_TRACE(c.name);
        // The colour 4294967295 is 0xFFFFFFFF, opaque white.
        const Json layer =
            Json::parse(R"({"id": "m", "shape": {"kind": "quad", "vertices": )" + c.verticesJson() +
                        R"(}, "paint": {"type": "color", "argb": 4294967295}, "mesh": )" + c.meshJson() + "}");
        NativeCompositor compositor(
            std::make_shared<const NativeScene>(Json{{"mappings", Json::array({layer})}}, size.width(), size.height()),
            QString());
        QImage frame;
        compositor.render(0, frame);
        ASSERT_EQ(frame.size(), size);
        const brivon::testing::LitPixels lit = litPixels(frame, outerGridLine(c, size), 2);
        EXPECT_EQ(lit.outside, 0);
        // An empty frame would pass the check above, so more than 57,600 of the 230,400 pixels
        // must be lit too.
        EXPECT_GT(lit.inside, 640 * 360 / 4) << "the layer shows";
    }
}

// The cells overlap so that no seam shows: see-through content must not be covered twice there.
TEST(NativeMeshEdge, SeeThroughContentIsEvenAcrossTheCells) {
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
    QImage half(64, 36, QImage::Format_ARGB32);
    half.fill(qRgba(255, 255, 255, 128));
    ASSERT_TRUE(half.save(media.filePath("library/half.png")));
    const QSize size(640, 360);
    // 2164260863 is 0x80FFFFFF, white at alpha 128 like the picture's pixels, so both paints must
    // give the same green.
    const std::string paints[] = {R"({"type": "color", "argb": 2164260863})",
                                  R"({"type": "image", "path": "library/half.png"})"};
    for (const auto& c : brivon::testing::meshBentCases()) {
        for (const std::string& paint : paints) {
            SCOPED_TRACE(c.name + ", " + paint);
            const Json layer = Json::parse(R"({"id": "m", "shape": {"kind": "quad", "vertices": )" + c.verticesJson() +
                                           R"(}, "paint": )" + paint + R"(, "mesh": )" + c.meshJson() + "}");
            NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", Json::array({layer})}},
                                                                            size.width(), size.height()),
                                        media.path());
            QImage frame;
            compositor.render(0, frame);
            ASSERT_EQ(frame.size(), size);
            const brivon::testing::GreenRange green = greenInside(frame, outerGridLine(c, size), 2);
            // White at alpha 128 over black gives green 128. A second covering would raise it to
            // about 192, far beyond the tolerance of 3.
            EXPECT_NEAR(green.least, 128, 3);
            EXPECT_NEAR(green.most, 128, 3);
        }
    }
}
