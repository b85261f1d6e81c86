#pragma once

#include "LibraryEffect.h"

#include <optional>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The effect library with its header in a tall sheet over the view; waits for the picked effect,
// none when the sheet is dismissed or the view goes away meanwhile.
std::optional<LibraryEffectPtr> pickLibraryEffect(QWidget* view, state::Container& container);

}  // namespace brivon
