/*
 * Turns a paint's JSON into a text spec in one pass, each field looked up by its key with its own
 * fallback.
 */
#include "NativeTextSpec.h"

#include "NativeJson.h"

namespace brivon {

NativeTextSpec NativeTextSpec::read(const Json& paint) {
    const NativeJson fields(paint);
    // Size and align fall back to a default-constructed spec's values, so those defaults are kept
    // in one place.
    const NativeTextSpec defaults;
    return {.text = fields.text("text", QString()),
            .size = fields.number("size", defaults.size),
            .align = fields.text("align", defaults.align),
            .bold = fields.boolean("bold", false),
            .italic = fields.boolean("italic", false),
            .font = fields.text("font"),
            .arc = fields.number("arc", 0)};
}

}  // namespace brivon
