#include "MeshEdgeCases.h"

#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

using namespace brivon;
using brivon::testing::meshEdgeCases;
using brivon::testing::litPixels;
using brivon::testing::outerGridLine;

TEST(NativeMeshEdge, NothingIsDrawnBeyondTheOuterGridLine) {
    const QSize size(640, 360);
    for (const auto& c : meshEdgeCases()) {
        SCOPED_TRACE(c.name);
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
        EXPECT_GT(lit.inside, 640 * 360 / 4) << "the layer shows";
    }
}
