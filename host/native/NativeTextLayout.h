#pragma once

#include <QFont>
#include <QPainterPath>
#include <QString>

#include <optional>
#include <vector>

namespace brivon {

struct NativeTextRecipe;

// Where the glyphs of a text paint lie on the 1280 × 720 canvas (y down), as outlines, one per
// glyph (or per character along an arc): straight lines in a box inset by 4 % on either side, or
// one line bent along a circular arc.
class NativeTextLayout {
public:
    static constexpr double canvasWidth = 1280;
    static constexpr double canvasHeight = 720;
    static constexpr double margin = 51.2;
    static constexpr double lineFactor = 1.2;

    using Glyphs = std::vector<QPainterPath>;

    // Straight when |arc| is below 0.5 degree, else along the arc. None when nothing can be laid
    // out along an arc (no text); a straight text without glyphs has no outlines.
    static std::optional<Glyphs> outline(const NativeTextRecipe& recipe);

    // Lines 1.2 × the font size apart, word-wrapped in the box, aligned ("left", "right", else
    // centred), the whole block centred on the canvas; lines that cannot reach the canvas have no
    // outlines.
    static Glyphs straight(const QString& text, const QFont& font, const QString& align);
    // One line, line feeds as blanks, bent by `degrees` (clamped to ±350) along a circle through the
    // canvas centre: an arch for a positive angle, a bowl for a negative one.
    static std::optional<Glyphs> arc(const QString& text, const QFont& font, double degrees);
};

}  // namespace brivon
