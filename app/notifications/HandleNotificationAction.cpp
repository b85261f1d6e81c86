/*
 * Accepts a navigator and an action and leaves both untouched.
 */
#include "HandleNotificationAction.h"

#include <QtGlobal>

namespace brivon {

void handleNotificationAction(Navigator* navigator, const NotificationAction& action) {
    Q_UNUSED(navigator);
    Q_UNUSED(action);
}

}  // namespace brivon
