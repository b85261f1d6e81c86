#pragma once

#include "NotificationPage.h"

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace brivon {

class BusySpinner;
class KelNotifications;

// The inbox: every loaded item as a row, newest first, with a loading row at the end that loads
// the next page once it scrolls into view; "Mark all as read" while anything is unread, the
// preferences, and "Refresh" (F5). A row opens its detail, and is deleted by dragging it from
// right to left or by Delete. Everything shown comes from the notification service.
class NotificationsScreen : public NotificationPage {
    Q_OBJECT

public:
    explicit NotificationsScreen(state::Container& container, QWidget* parent = nullptr);
    ~NotificationsScreen() override;

    // Pushes the screen on the navigator of the root view that holds `context`.
    static void open(QWidget& context);
    // Pushes it on the container's navigator.
    static void push(state::Container& container);

    // True while the last row that loads the next page is shown.
    bool showsPagingRow() const { return pagingRow_ != nullptr; }

private:
    void rebuild();
    void refresh();
    void loadMoreWhenVisible();

    std::shared_ptr<KelNotifications> notifications_;
    QToolButton* markAll_;
    QToolButton* refresh_;
    BusySpinner* refreshing_;
    QScrollArea* scroll_ = nullptr;
    QWidget* pagingRow_ = nullptr;
    QMetaObject::Connection changed_;
};

}  // namespace brivon
