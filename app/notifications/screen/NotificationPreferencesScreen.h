#pragma once

#include "notifications/KelNotifications.h"
#include "NotificationPage.h"
#include "notifications/NotificationPreferences.h"

#include <QTimer>

#include <optional>

class QLabel;

namespace brivon {

// The user's notification preferences: the marketing switch, then each category with a box per
// channel. Boxes of a category that is not optional are disabled, and those of a marketing
// category while the switch is off. A change is sent at once and shown when the server answers;
// a failed load shows a retry, a failed change a short message at the bottom.
class NotificationPreferencesScreen : public NotificationPage {
    Q_OBJECT

public:
    explicit NotificationPreferencesScreen(state::Container& container, QWidget* parent = nullptr);

    const std::optional<NotificationPreferences>& loaded() const { return loaded_; }
    // The bottom message, empty while none shows.
    QString message() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void rebuild();
    QWidget* list(const NotificationPreferences& preferences);
    void update(std::optional<bool> marketing, std::optional<KelNotifications::Channels> channels);
    void showMessage(const QString& text);
    QString lang() const;

    std::shared_ptr<KelNotifications> notifications_;
    std::optional<NotificationPreferences> loaded_;
    bool failed_ = false;
    bool loading_ = false;
    QLabel* message_;
    QTimer messageTimer_;
};

}  // namespace brivon
