/*
 * Renders an action for logs or messages, with "null" for a missing action or inbox id; the link
 * is left out.
 */
#include "NotificationAction.h"

namespace brivon {

QString NotificationAction::toString() const {
    const char* source = "inbox";
    if (this->source == NotificationSource::pushTapped) source = "pushTapped";
    if (this->source == NotificationSource::foreground) source = "foreground";
    // One arg() call fills every placeholder at once, so a "%2" inside the action text stays as it
    // is.
    return QStringLiteral("NotificationAction(%1, inbox: %2, NotificationSource.%3)")
        .arg(action.value_or(QStringLiteral("null")), inboxId.value_or(QStringLiteral("null")), QLatin1String(source));
}

}  // namespace brivon
