#pragma once

#include <QString>
#include <QtGlobal>

namespace brivon {

struct NativeEffects;
struct NativeTextRecipe;

// The text that names a text picture: everything that shapes it (text, size, alignment, bold,
// italic, font, arc, colour, the layer's effects) joined by "|". Two pictures are the same exactly
// when these texts are equal; caches and GPU outputs key text pictures by it.
class NativeRecipeString {
public:
    static QString of(const NativeTextRecipe& recipe, quint32 argb, const NativeEffects& effects);

    // "Effects(strokeWidth: 6.0, strokeArgb: 0, …, bevelLo: 0)", the twelve fields in order.
    static QString effects(const NativeEffects& effects);
    // The shortest form that reads back as the same double, a whole value with ".0".
    static QString real(double value);
};

}  // namespace brivon
