#pragma once

#include "LibraryEffect.h"

namespace brivon {

namespace state {
class Container;
}

// The effect as a new layer on the edited output: an image item as the layer's own paint, a
// video as a clip at the playhead that loops, with the luma key on when the effect asks for it.
// Named after the effect in the current language.
void addLibraryEffect(state::Container& container, const LibraryEffect& effect);

}  // namespace brivon
