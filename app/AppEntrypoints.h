#pragma once

#include "uiengine/Entrypoint.h"

namespace brivon {

// The app library's entrypoints by name: "main" for the main window's engine and "outputMain"
// for each output window that the app draws itself. The host gives this table to every engine it
// starts.
ui::Entrypoints appEntrypoints();

}  // namespace brivon
