#pragma once

#include "uiengine/Entrypoint.h"

#include <memory>

namespace brivon {

// The entrypoint "outputMain" of an output window's engine: its own media store and state
// container, then OutputApp on the engine's surface.
std::unique_ptr<ui::AppInstance> outputMain(const ui::AppContext& context);

}  // namespace brivon
