/*
 * Reads a mask from JSON; missing vertices give an empty outline, and the feather is taken
 * unclamped, so it can be negative.
 */
#include "NativeMask.h"

#include "NativeJson.h"

namespace brivon {

NativeMask NativeMask::read(const Json& mask) {
    const NativeJson fields(mask);
    const Json* vertices = fields.find("vertices");
    return {.vertices = vertices ? NativeVertex::readList(*vertices) : std::vector<NativeVertex>{},
            .feather = fields.number("feather", 0),
            .inverted = fields.boolean("inverted", false)};
}

}  // namespace brivon
