/*
 * Draws each mesh edge case as an opaque white layer on a 640 × 360 target and counts lit pixels
 * on either side of its outer grid line, with a tolerance of 2.
 */
#include "GlTestSupport.h"
#include "MeshEdgeCases.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

class GlMeshEdge : public GlRendererTest {
protected:
    GlMeshEdge() : GlRendererTest(QSize(640, 360)) {}
};

}  // namespace

TEST_F(GlMeshEdge, NothingIsDrawnBeyondTheOuterGridLine) {
    for (const MeshEdgeCase& c : meshEdgeCases()) {
        SCOPED_TRACE(c.name);
        renderer->setState(stateOf(R"({"id": "m", "shape": {"kind": "quad", "vertices": )" + c.verticesJson() +
                                   R"(}, "paint": )" + colour(0xFFFFFFFF) +
                                   R"(, "opacity": 1.0, "visible": true, "mesh": )" + c.meshJson() + "}"));
        const QImage image = draw();
        ASSERT_EQ(image.size(), QSize(640, 360));
        const LitPixels lit = litPixels(image, outerGridLine(c, QSizeF(640, 360)), 2);
        EXPECT_EQ(lit.outside, 0);
        // Without this an empty frame would pass the outside check; at least 57,601 pixels must be
        // lit.
        EXPECT_GT(lit.inside, 640 * 360 / 4) << "the layer shows";
    }
}
