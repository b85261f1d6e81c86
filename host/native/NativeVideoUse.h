#pragma once

#include <compare>
#include <cstddef>
#include <optional>

namespace brivon {

// One use of a video in a scene: a layer's own paint (no clip) or one of its clips, by index.
// Each use has a reader of its own, so that a file shown twice at different times is still read
// forward by each; uses showing the same time in a frame share one reader's picture.
struct NativeVideoUse {
    std::size_t layer = 0;
    std::optional<std::size_t> clip;

    auto operator<=>(const NativeVideoUse&) const = default;
};

}  // namespace brivon
