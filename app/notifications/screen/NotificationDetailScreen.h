#pragma once

#include "notifications/InboxItem.h"
#include "NotificationPage.h"

#include <QJsonObject>

class QToolButton;

namespace brivon {

class KelNotifications;

// One inbox item in full: its date and time, title, picture, selectable body, "Open" for an item
// with an action, "Open link" for a safe link, and its other data under "More details". Opening
// it marks it read; when the item is not loaded yet, the inbox is refreshed first.
class NotificationDetailScreen : public NotificationPage {
    Q_OBJECT

public:
    NotificationDetailScreen(state::Container& container, QString id, QWidget* parent = nullptr);
    ~NotificationDetailScreen() override;

    const QString& itemId() const { return id_; }

private:
    std::optional<InboxItem> find() const;
    void markReadIfUnread();
    void rebuild();
    QWidget* detail(const InboxItem& item);

    QString id_;
    std::shared_ptr<KelNotifications> notifications_;
    QToolButton* delete_;
    // What is shown, so that a change elsewhere in the inbox leaves the page as it is.
    std::optional<QJsonObject> shown_;
    bool showsEmpty_ = false;
    QMetaObject::Connection changed_;
};

}  // namespace brivon
