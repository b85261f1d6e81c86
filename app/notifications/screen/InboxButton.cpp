/*
 * Keeps a toolbar bell in step with the session and the unread count. Changes in either call
 * follow(), which reads both afresh, so it doesn't matter which came first.
 */
#include "InboxButton.h"

#include "InboxIcon.h"
#include "notifications/KelNotifications.h"
#include "NotificationsScreen.h"
#include "auth/AuthController.h"
#include "l10n/L10n.h"
#include "state/Container.h"

#include <QHBoxLayout>

namespace brivon {

InboxButton::InboxButton(state::Container& container, QWidget* parent)
    : QToolButton(parent), container_(container), notifications_(container.read(kelNotificationsProvider)) {
    setObjectName(QStringLiteral("inboxButton"));
    setAutoRaise(true);
    setToolTip(container.read(l10nProvider)->notificationsTitle());
    icon_ = new InboxIcon(notifications_->unread(), 0, this);
    auto* centre = new QHBoxLayout(this);
    centre->setContentsMargins(4, 4, 4, 4);
    centre->addWidget(icon_, 0, Qt::AlignCenter);
    connect(this, &QToolButton::clicked, this, [this] { NotificationsScreen::push(container_); });
    changed_ = connect(notifications_.get(), &KelNotifications::changed, this, &InboxButton::follow);
    auth_ = container.listen(authProvider, [this](const AuthState&) { follow(); });
    // Sets the initial visibility; the icon must exist by now because follow() updates it.
    follow();
}

InboxButton::~InboxButton() {
    // QObject would disconnect only after this class's members are destroyed; doing it here keeps
    // follow() from running on them.
    disconnect(changed_);
}

bool InboxButton::visibleFor(const AuthState& state) {
    return state.kind == AuthState::Kind::signedIn && !state.legacy;
}

int InboxButton::count() const {
    return icon_->count();
}

QSize InboxButton::sizeHint() const {
    // Adds the 4-pixel margins on both sides: a 20 by 20 icon asks for 28 by 28.
    return icon_->sizeHint() + QSize(8, 8);
}

void InboxButton::follow() {
    setVisible(visibleFor(container_.read(authProvider)));
    icon_->setCount(notifications_->unread());
}

}  // namespace brivon
