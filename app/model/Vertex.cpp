/*
 * Builds edited copies of a vertex. Clearing the handles comes last, so it overrides handles given
 * in the same change.
 */
#include "Vertex.h"

#include "Finite.h"

namespace brivon {

Vertex Vertex::copyWith(const Changes& changes) const {
    Vertex next = *this;
    next.p = finiteOr(changes.p, p);
    if (changes.inHandle && isFinite(*changes.inHandle)) next.inHandle = changes.inHandle;
    if (changes.outHandle && isFinite(*changes.outHandle)) next.outHandle = changes.outHandle;
    if (changes.clearHandles) {
        next.inHandle.reset();
        next.outHandle.reset();
    }
    return next;
}

}  // namespace brivon
