#pragma once

#include "model/Json.h"
#include "uiengine/ChannelValue.h"

namespace brivon {

// JSON as a channel value: objects as maps, arrays as lists, whole numbers as integers.
ui::ChannelValue channelValueOf(const Json& json);

}  // namespace brivon
