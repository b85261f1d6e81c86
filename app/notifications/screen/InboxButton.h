#pragma once

#include "state/Subscription.h"

#include <QToolButton>

namespace brivon {

struct AuthState;
class InboxIcon;
class KelNotifications;

namespace state {
class Container;
}

// The toolbar's way into the inbox: the bell with the unread count, "Notifications" as its
// tooltip. It takes no room unless the user is signed in with the platform (not a legacy session).
class InboxButton : public QToolButton {
    Q_OBJECT

public:
    explicit InboxButton(state::Container& container, QWidget* parent = nullptr);
    ~InboxButton() override;

    // Signed in, and not with a legacy session.
    static bool visibleFor(const AuthState& state);
    int count() const;

    QSize sizeHint() const override;

private:
    void follow();

    state::Container& container_;
    std::shared_ptr<KelNotifications> notifications_;
    InboxIcon* icon_;
    state::Subscription auth_;
    QMetaObject::Connection changed_;
};

}  // namespace brivon
