#pragma once

#include "brivon_engine.h"

namespace brv {

// Keeps the text for brv_last_error, cut to the buffer's 255 characters.
void setLastError(const char* text);

}  // namespace brv
