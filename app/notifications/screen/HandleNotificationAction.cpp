/*
 * Routes a notification to a link or to the inbox screens. An https link returns early, so a
 * tapped push that has both a link and an inbox id does not open the inbox.
 */
#include "HandleNotificationAction.h"

#include "NotificationDetailScreen.h"
#include "NotificationsScreen.h"
#include "platform/UrlOpener.h"
#include "shell/AppRouter.h"
#include "shell/Navigator.h"
#include "state/Container.h"

#include <QUrl>

namespace brivon {

void handleNotificationAction(state::Container& container, Navigator* navigator, const NotificationAction& action) {
    if (action.source == NotificationSource::foreground || !navigator) return;
    if (action.linkUrl && action.linkUrl->startsWith(QLatin1String("https://"))) {
        const UrlOpener opener = container.read(urlOpenerProvider);
        // The opener is captured by value, so the fallback doesn't reach back into the container.
        openLinkInAppOr(container, QUrl(*action.linkUrl), [opener](const QUrl& link) { opener(link); });
        return;
    }
    // An inbox item without an https link needs nothing further here.
    if (action.source != NotificationSource::pushTapped) return;
    navigator->push(new NotificationsScreen(container));
    if (action.inboxId) navigator->push(new NotificationDetailScreen(container, *action.inboxId));
}

}  // namespace brivon
