/*
 * Reads a text paint's JSON object into a recipe, with a fallback for what it does not give.
 */
#include "NativeTextRecipe.h"

#include "NativeJson.h"

namespace brivon {

NativeTextRecipe NativeTextRecipe::read(const Json& paint) {
    const NativeJson fields(paint);
    // Supplies the size and alignment fallbacks, so they are set only in the struct.
    const NativeTextRecipe defaults;
    return {.text = fields.text("text", QString()),
            .size = fields.number("size", defaults.size),
            .align = fields.text("align", defaults.align),
            .bold = fields.boolean("bold", false),
            .italic = fields.boolean("italic", false),
            .font = fields.text("font"),
            .arc = fields.number("arc", 0)};
}

}  // namespace brivon
