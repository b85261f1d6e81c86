#pragma once

#include <QSizeF>

namespace brivon {

// The editor page's arrangement for a window size in logical pixels, decided anew at each resize.
struct EditorLayoutMode {
    static constexpr double phoneShortSide = 600;
    static constexpr double wideWidth = 900;
    static constexpr double fullToolbarWidth = 1600;

    // The shorter side is under 600 (a size that is not a number is not a phone).
    bool phone = false;
    // Not a phone and at least 900 wide; anything else takes the narrow layout.
    bool wide = false;
    // The toolbar is compact under 1600 wide (a width that is not a number is not compact).
    bool compact = false;

    static EditorLayoutMode of(const QSizeF& window);
    bool operator==(const EditorLayoutMode&) const = default;
};

}  // namespace brivon
