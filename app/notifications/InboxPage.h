#pragma once

#include "InboxItem.h"

#include <QJsonObject>

#include <optional>
#include <vector>

namespace brivon {

// One page of the inbox: its items, the cursor of the next page (none on the last) and the
// user's unread count on the server.
struct InboxPage {
    std::vector<InboxItem> items;
    std::optional<QDateTime> nextBefore;
    int unread = 0;

    // Fails as a whole when one item cannot be read.
    static InboxPage fromJson(const QJsonObject& json);
};

}  // namespace brivon
