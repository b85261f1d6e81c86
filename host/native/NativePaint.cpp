/*
 * Reads a paint from JSON. The "asset" key counts only when "path" gives no text, and a text
 * recipe is read from the same object's keys.
 */
#include "NativePaint.h"

#include "NativeJson.h"

namespace brivon {

NativePaint NativePaint::read(const Json* paint) {
    if (!paint || !paint->is_object()) return {};
    const NativeJson fields(*paint);
    NativePaint result{.type = fields.text("type", QStringLiteral("none")),
                       .argb = fields.colour("argb", 0),
                       .path = fields.text("path")};
    if (!result.path) result.path = fields.text("asset");
    if (result.type == u"text") result.text = NativeTextRecipe::read(*paint);
    return result;
}

}  // namespace brivon
