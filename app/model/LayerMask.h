#pragma once

#include "SharedRecord.h"
#include "Vertex.h"

#include <QPainterPath>

#include <optional>
#include <vector>

namespace brivon {

// A layer's clipping outline, normalised to its 1280 × 720 design surface (not to the output).
struct LayerMask : SharedRecord<LayerMask> {
    std::vector<Vertex> vertices;
    // Edge softening; 0 is a hard edge.
    double feather = 0;
    // When on, the mask keeps what lies outside the outline.
    bool inverted = false;

    // A feather that is not finite keeps the old one.
    struct Changes {
        std::optional<std::vector<Vertex>> vertices;
        std::optional<double> feather;
        std::optional<bool> inverted;
    };
    Ptr copyWith(const Changes& changes) const;

    // The outline on the design surface, in design units; curved edges stay curves.
    QPainterPath path() const;
};

using LayerMaskPtr = LayerMask::Ptr;

}  // namespace brivon
