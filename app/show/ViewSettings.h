/*
 * Holds the canvas toggles as a plain value that is changed by copying.
 */
#pragma once

#include <optional>

namespace brivon {

// The canvas's view toggles.
struct ViewSettings {
    bool rulers = true;
    bool grid = false;
    bool checker = true;

    struct Changes {
        std::optional<bool> rulers;
        std::optional<bool> grid;
        std::optional<bool> checker;
    };
    // An unset field keeps its value, while a set false still counts: {.grid = false} turns the
    // grid off and leaves the other two alone.
    ViewSettings copyWith(const Changes& changes) const {
        return {.rulers = changes.rulers.value_or(rulers),
                .grid = changes.grid.value_or(grid),
                .checker = changes.checker.value_or(checker)};
    }

    bool operator==(const ViewSettings&) const = default;
};

}  // namespace brivon
