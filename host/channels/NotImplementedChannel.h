#pragma once

#include "uiengine/MethodChannel.h"

namespace brivon::host {

// A host channel whose handler is not built yet: every call gets the not-implemented reply, so
// the app sees the same answer as from a host that lacks the feature.
class NotImplementedChannel {
public:
    NotImplementedChannel(const QString& name, const ui::Messenger& messenger);

private:
    ui::MethodChannel channel_;
};

}  // namespace brivon::host
