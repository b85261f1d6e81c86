#pragma once

#include "NotificationAction.h"

namespace brivon {

class Navigator;

// Acts on a notification for the user. Not built yet: no action is delivered, and one that came
// would open nothing.
void handleNotificationAction(Navigator* navigator, const NotificationAction& action);

}  // namespace brivon
