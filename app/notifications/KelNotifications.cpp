#include "KelNotifications.h"

namespace brivon {

const state::Provider<std::shared_ptr<KelNotifications>> kelNotificationsProvider{
    "kelNotifications", [](state::Ref&) { return std::make_shared<KelNotifications>(); }};

QFuture<void> KelNotifications::start() {
    return QtFuture::makeReadyFuture();
}

}  // namespace brivon
