#pragma once

#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace brivon {

// Effect lengths are pixels of an output 1080 pixels high; colours are ARGB, alpha on top. In
// every copyWith a length that is not finite keeps the old value.
// The defaults are also the values of an effect the user switches on.

struct StrokeEffect {
    double width = 6;
    quint32 argb = 0xFFFFFFFF;

    struct Changes {
        std::optional<double> width;
        std::optional<quint32> argb;
    };
    StrokeEffect copyWith(const Changes& changes) const;
};

struct ShadowEffect {
    QPointF offset{8, 8};
    double blur = 12;
    quint32 argb = 0xCC000000;

    struct Changes {
        std::optional<QPointF> offset;
        std::optional<double> blur;
        std::optional<quint32> argb;
    };
    ShadowEffect copyWith(const Changes& changes) const;
};

struct GlowEffect {
    double radius = 24;
    quint32 argb = 0xFF42C8F5;

    struct Changes {
        std::optional<double> radius;
        std::optional<quint32> argb;
    };
    GlowEffect copyWith(const Changes& changes) const;
};

struct BevelEffect {
    double depth = 8;
    quint32 highlight = 0xB3FFFFFF;
    quint32 shadow = 0xB3000000;

    // Only the depth changes; the two colours stay.
    struct Changes {
        std::optional<double> depth;
    };
    BevelEffect copyWith(const Changes& changes) const;
};

// Up to four decorations of a layer; none by default.
struct LayerEffects {
    std::optional<StrokeEffect> stroke;
    std::optional<ShadowEffect> shadow;
    std::optional<GlowEffect> glow;
    std::optional<BevelEffect> bevel;

    bool isEmpty() const { return !stroke && !shadow && !glow && !bevel; }

    // A clear flag removes its effect and wins over an effect given with it.
    struct Changes {
        std::optional<StrokeEffect> stroke;
        std::optional<ShadowEffect> shadow;
        std::optional<GlowEffect> glow;
        std::optional<BevelEffect> bevel;
        bool clearStroke = false;
        bool clearShadow = false;
        bool clearGlow = false;
        bool clearBevel = false;
    };
    LayerEffects copyWith(const Changes& changes) const;
};

}  // namespace brivon
