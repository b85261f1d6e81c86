#include "KelNotifications.h"

#include <stdexcept>

namespace brivon {

const state::Provider<std::shared_ptr<KelNotifications>> kelNotificationsProvider{
    "kelNotifications", [](state::Ref&) { return std::make_shared<KelNotifications>(); }};

QFuture<void> KelNotifications::start() {
    return QtFuture::makeReadyFuture();
}

QFuture<void> KelNotifications::updatePreferences(std::optional<bool> marketing) {
    Q_UNUSED(marketing);
    return QtFuture::makeExceptionalFuture(
        std::make_exception_ptr(std::runtime_error("[notifications] preferências de notificação ainda não existem")));
}

}  // namespace brivon
