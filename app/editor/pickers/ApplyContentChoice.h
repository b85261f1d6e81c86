#pragma once

#include "ContentChoice.h"

#include <QString>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// Turns the picker's choice into scene edits: without `fillId` a new layer showing it, else that
// layer filled with it at the playhead.
void applyContentChoice(state::Container& container, const ContentChoice& choice,
                        const std::optional<QString>& fillId = std::nullopt);

}  // namespace brivon
