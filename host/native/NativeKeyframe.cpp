/*
 * Turns a JSON keyframe object into a record; a missing or mistyped key takes its default, so a
 * read always succeeds.
 */
#include "NativeKeyframe.h"

#include "NativeJson.h"

namespace brivon {

NativeKeyframe NativeKeyframe::read(const Json& keyframe) {
    const NativeJson fields(keyframe);
    return {.prop = fields.text("prop", QString()),
            .timeMs = fields.integer("timeMs", 0),
            .value = fields.number("value", 0),
            .easing = fields.text("easing", QStringLiteral("linear"))};
}

}  // namespace brivon
