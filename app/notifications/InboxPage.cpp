/*
 * Turns one inbox answer into a page. A missing list gives no items, a missing count gives 0, and
 * a null or missing nextBefore leaves the cursor empty.
 */
#include "InboxPage.h"

#include <QJsonArray>

namespace brivon {

InboxPage InboxPage::fromJson(const QJsonObject& json) {
    InboxPage page;
    for (const QJsonValue& item : json.value(QStringLiteral("items")).toArray())
        page.items.push_back(InboxItem::fromJson(item.toObject()));
    page.unread = static_cast<int>(json.value(QStringLiteral("unread")).toDouble());
    const QJsonValue next = json.value(QStringLiteral("nextBefore"));
    if (!next.isUndefined() && !next.isNull()) page.nextBefore = isoTime(next, "nextBefore");
    return page;
}

}  // namespace brivon
