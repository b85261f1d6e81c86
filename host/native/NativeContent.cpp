/*
 * Reads a layer's placement from JSON, where a missing or non-numeric key takes its default
 * without disturbing the others.
 */
#include "NativeContent.h"

#include "NativeJson.h"

namespace brivon {

NativeContent NativeContent::read(const Json* content) {
    if (!content) return {};
    const NativeJson fields(*content);
    return {.x = fields.number("x", 0),
            .y = fields.number("y", 0),
            .scale = fields.number("scale", 1),
            .rotation = fields.number("rotation", 0)};
}

}  // namespace brivon
