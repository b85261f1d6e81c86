/*
 * Registers a handler that ignores the call's name and arguments and replies not-implemented at
 * once.
 */
#include "NotImplementedChannel.h"

namespace brivon::host {

NotImplementedChannel::NotImplementedChannel(const QString& name, const ui::Messenger& messenger)
    : channel_(name, messenger) {
    channel_.setMethodCallHandler([](const ui::MethodCall&, const ui::MethodResponder& respond) { respond.notImplemented(); });
}

}  // namespace brivon::host
