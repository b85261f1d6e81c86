#pragma once

#include "model/Json.h"

#include <QString>

#include <optional>

namespace brivon {

// What a text paint shows: `size` is a fraction of the 720-point canvas height, `arc` an angle in
// degrees, `align` a word ("left", "right", anything else centres), `font` a family name (none:
// the system font). The text may hold line breaks.
struct NativeTextRecipe {
    QString text;
    double size = 0.12;
    QString align = QStringLiteral("center");
    bool bold = false;
    bool italic = false;
    std::optional<QString> font;
    double arc = 0;

    // From the text paint's own object.
    static NativeTextRecipe read(const Json& paint);
};

}  // namespace brivon
