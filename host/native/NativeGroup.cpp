/*
 * Reads one layer group from JSON; the opacity is taken as given, without clamping to 0..1.
 */
#include "NativeGroup.h"

#include "NativeJson.h"

namespace brivon {

NativeGroup NativeGroup::read(const Json& group) {
    const NativeJson fields(group);
    return {.id = fields.text("id", QString()),
            .visible = fields.boolean("visible", true),
            .opacity = fields.number("opacity", 1)};
}

}  // namespace brivon
