#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace brivon {

struct NativeEffects;

// One drawing of a whole text: moved by (dx, dy) canvas points (down and right), in its own
// colour (none: the text's), filled or, for a stroke above 0, outlined with a line that wide, and
// blurred with that radius (0: sharp).
struct NativeTextPass {
    double dx = 0;
    double dy = 0;
    std::optional<quint32> argb;
    double stroke = 0;
    double blur = 0;

    // Shadow, glow, bevel dark side, bevel light side and stroke, each when on, then the text
    // itself; effect lengths become canvas points at 2/3.
    static std::vector<NativeTextPass> of(const NativeEffects& effects);
};

}  // namespace brivon
