#include "Vertex.h"

namespace brivon {

Vertex Vertex::copyWith(const Changes& changes) const {
    Vertex next = *this;
    if (changes.p) next.p = *changes.p;
    if (changes.inHandle) next.inHandle = changes.inHandle;
    if (changes.outHandle) next.outHandle = changes.outHandle;
    if (changes.clearHandles) {
        next.inHandle.reset();
        next.outHandle.reset();
    }
    return next;
}

}  // namespace brivon
