#pragma once

// Four-cornered layers whose corners the user dragged across or into the quad: their homography
// sends part of the surface through infinity, where every renderer once filled the output beyond
// the outline. Sized for a frame of 960 × 540.
#include <string>
#include <vector>

namespace brivon::testing {

struct FoldedQuad {
    const char* name;
    // The layer's "vertices" in scene JSON, normalised: top-left, top-right, bottom-right,
    // bottom-left.
    const char* vertices;
    const char* kind = "quad";
    // More of the layer's entries, such as its "mesh".
    const char* more = "";
};

// The corner that crosses the outline over itself: the bottom right of a square dragged up past
// its top edge.
inline const FoldedQuad crossedQuad{"CornerPastTheOppositeEdge", "[[0.3, 0.3], [0.7, 0.3], [0.6, 0.1], [0.3, 0.7]]"};
// Collapsed to a sliver 1 px tall at its right end, the left corners brought to one height, the
// bottom one a little right of the top one: the outline turns in there.
inline const FoldedQuad sliverQuad{"SliverOfOnePixel",
                                   "[[0.2, 0.50093], [0.8, 0.5], [0.8, 0.50185], [0.22, 0.50093]]"};

inline std::vector<FoldedQuad> foldedQuads() {
    return {
        crossedQuad,
        sliverQuad,
        // Concave: the bottom right corner pushed in past the diagonal.
        {"CornerPushedInside", "[[0.3, 0.3], [0.7, 0.3], [0.42, 0.42], [0.3, 0.7]]"},
        {"EllipseCornerPastTheOppositeEdge", crossedQuad.vertices, "ellipse"},
        // A 2 × 2 mesh, its middle point moved.
        {"MeshedCornerPastTheOppositeEdge", crossedQuad.vertices, "quad",
         R"(, "mesh": {"cols": 2, "rows": 2, "offsets": [[0, 0], [0, 0], [0, 0], [0, 0], [0.03, -0.02], [0, 0], [0, 0], [0, 0], [0, 0]]})"},
    };
}

}  // namespace brivon::testing
