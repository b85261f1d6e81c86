#pragma once

#include "NotificationAction.h"
#include "state/Provider.h"

#include <QFuture>

#include <functional>
#include <optional>
#include <memory>

namespace brivon {

// The platform's notifications inbox and device registration. Not built yet: it registers
// nothing, keeps an empty inbox and never delivers an action.
class KelNotifications {
public:
    void setOnAction(std::function<void(const NotificationAction&)> callback) { onAction_ = std::move(callback); }
    // Runs once.
    QFuture<void> start();
    // Changes the user's notification preferences. Not built yet: fails, having sent nothing.
    QFuture<void> updatePreferences(std::optional<bool> marketing);

private:
    std::function<void(const NotificationAction&)> onAction_;
};

extern const state::Provider<std::shared_ptr<KelNotifications>> kelNotificationsProvider;

}  // namespace brivon
