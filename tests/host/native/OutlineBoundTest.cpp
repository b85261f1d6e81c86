// Layers whose corners cross or turn in, drawn by the scene renderer, the GPU output renderer and
// the native compositor: nothing lies beyond the outline but its antialiased edge.
#include "FoldedQuads.h"
#include "MeshEdgeCases.h"
#include "SamePicture.h"
#include "WhitePicture.h"

#include "model/QuadMapping.h"
#include "model/Shape.h"

#include <QTemporaryDir>

namespace brivon::testing {
namespace {

TEST(OutlineBound, FoldedCornersDrawNothingBeyondTheOutline) {
    QTemporaryDir media;
    ASSERT_NO_FATAL_FAILURE(putWhitePicture(media));

    const QSize size(960, 540);
    const char* paints[] = {R"({"type": "color", "argb": 4294967295})",
                            R"({"type": "image", "path": "library/white.png"})"};
    for (const FoldedQuad& c : foldedQuads()) {
        for (const char* paint : paints) {
            SCOPED_TRACE(std::string(c.name) + ", " + paint);
            const Json layer = Json::parse(std::string(R"({"id": "l", "shape": {"kind": ")") + c.kind +
                                           R"(", "vertices": )" + c.vertices + R"(}, "paint": )" + paint + c.more + "}");
            const Json scene = sceneOfLayers(layer.dump());
            // The outline the editor draws.
            const QPolygonF outline = layerFromJson(layer)->shape->path(size).toFillPolygon();
            const std::optional<QImage> gpu = drawnByGpu(scene, media.path(), size);
            ASSERT_TRUE(gpu) << "no OpenGL 3.3 core context";
            const struct {
                const char* name;
                QImage frame;
            } drawn[] = {{"canvas", drawnByScene(scene, media.path(), size)},
                         {"GPU output", *gpu},
                         {"native compositor", drawnByNative(scene, media.path(), size)}};
            for (const auto& [name, frame] : drawn) {
                // Antialiasing may tint the pixels the edge passes through, within 1 px of it.
                const LitPixels lit = litPixels(frame, outline, 1);
                EXPECT_EQ(lit.outside, 0) << name;
                if (std::string_view(c.kind) == "quad") {
                    EXPECT_GT(lit.inside, 0) << name << ": the quad shows";
                }
            }
        }
    }
}

}  // namespace
}  // namespace brivon::testing
