#pragma once

#include "uiengine/ChannelValue.h"

#include <QString>

namespace brivon::ui {

// One call on a method channel, as its handler receives it: a copy that the handler owns.
struct MethodCall {
    QString method;
    ChannelValue arguments;

    bool operator==(const MethodCall&) const = default;
};

}  // namespace brivon::ui
