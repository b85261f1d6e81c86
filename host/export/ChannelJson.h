#pragma once

#include "model/Json.h"
#include "uiengine/ChannelValue.h"

namespace brivon::host {

// A channel value as JSON: maps as objects (keys sorted), lists as arrays, bytes as null.
Json jsonOf(const ui::ChannelValue& value);

}  // namespace brivon::host
