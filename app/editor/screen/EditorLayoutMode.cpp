/*
 * Sorts a window size into phone, wide and compact by fixed thresholds; 1000 by 500 is phone and
 * compact.
 */
#include "EditorLayoutMode.h"

#include <algorithm>

namespace brivon {

EditorLayoutMode EditorLayoutMode::of(const QSizeF& window) {
    EditorLayoutMode mode;
    mode.phone = std::min(window.width(), window.height()) < phoneShortSide;
    mode.wide = !mode.phone && window.width() >= wideWidth;
    mode.compact = window.width() < fullToolbarWidth;
    return mode;
}

}  // namespace brivon
