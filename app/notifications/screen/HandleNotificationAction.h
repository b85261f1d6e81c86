#pragma once

#include "notifications/NotificationAction.h"

namespace brivon {

class Navigator;

namespace state {
class Container;
}

// Acts on a notification for the user: nothing for a push that came in the foreground or without
// a navigator; an https link goes to the app's router, else to the browser; a tapped push opens
// the inbox and, with an inbox id, the item's detail on top of it.
void handleNotificationAction(state::Container& container, Navigator* navigator, const NotificationAction& action);

}  // namespace brivon
