#pragma once

#include <QColor>
#include <QPointF>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace brivon {

struct LayerEffects;

// One drawing of a text: the layer's effects become extra copies under the text itself.
struct TextPass {
    QPointF offset;
    std::optional<quint32> argb;
    std::optional<double> strokeWidth;
    std::optional<double> blur;

    // Offset (0, 0) and nothing else: the text in its own colour.
    static const TextPass& plain();

    // How a pass with a colour draws: fill or stroke (round joins), blurred when blur > 0.
    struct Foreground {
        QColor color;
        std::optional<double> strokeWidth;
        double blur = 0;
    };
    // None for a pass without a colour.
    std::optional<Foreground> foreground() const;

    bool operator==(const TextPass&) const = default;
};

// Shadow, glow, bevel shadow, bevel highlight, stroke (each when present with finite sizes),
// then the plain pass; every length times `scale`.
std::vector<TextPass> textPasses(const LayerEffects& effects, double scale);

}  // namespace brivon
