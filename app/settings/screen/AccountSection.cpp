/*
 * Shows the signed-in account and runs what can be done to it. build() draws from one snapshot of
 * the auth state and never edits it: sign-in, sign-out, the marketing choice and in-app deletion
 * are asked of the auth notifier, and the lines change when the section is rebuilt. A failure
 * comes back through the action's future. Legacy accounts are deleted from inside the app, the
 * others on a web page.
 */
#include "AccountSection.h"

#include "SettingsTile.h"
#include "auth/AuthController.h"
#include "auth/AuthErrorMessage.h"
#include "auth/KelAuth.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessagePlace.h"
#include "widgets/ToggleSwitch.h"
#include "l10n/AppLocalizations.h"
#include "notifications/screen/NotificationsScreen.h"
#include "platform/UrlOpener.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonColors.h"

#include <QPointer>
#include <QLabel>
#include <QVBoxLayout>

namespace brivon {

namespace {

// Runs `failed` with the error when the future fails, only while `view` is still there.
void onFailure(QFuture<void> future, QWidget* view, std::function<void(std::exception_ptr)> failed) {
    // The guard matters because callers pass lambdas that hold a bare this, which must not run
    // once the view is gone.
    QPointer<QWidget> guard(view);
    state::whenFinished(future, view, [guard, failed = std::move(failed)](QFuture<void> done) {
        try {
            // The future has already finished, so this does not block; it rethrows the stored
            // exception, if any.
            done.waitForFinished();
        } catch (...) {
            if (guard) failed(std::current_exception());
        }
    });
}

}  // namespace

AccountSection::AccountSection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    follow(authProvider);
    rebuild();
}

void AccountSection::build(QVBoxLayout& column) {
    const AuthState auth = container_.read(authProvider);
    // With no account the whole section hides; the next build with a user shows it again.
    setVisible(auth.isSignedIn() && auth.user);
    if (!auth.isSignedIn() || !auth.user) return;
    const auto l10n = AppLocalizations::of(this);
    const ApiUser& user = *auth.user;
    column.addWidget(settingsHeader(l10n->settingsAccountHeader(), this));
    auto* who = new SettingsTile(QStringLiteral("person"), user.name.isEmpty() ? user.email : user.name, this);
    who->setSubtitle(user.email);
    column.addWidget(who);
    // A legacy account gets the line that starts signInWithKel(); the notifications and security
    // lines are for the others only.
    if (auth.legacy) {
        auto* kel = new SettingsTile(QStringLiteral("verified"), l10n->settingsKelSignIn(), this, [this] { signInWithKel(); });
        kel->setIconColour(brivonColors::primary);
        kel->setSubtitle(l10n->settingsKelSignInSubtitle());
        column.addWidget(kel);
    } else {
        auto* notifications = new SettingsTile(QStringLiteral("bell"), l10n->settingsNotifications(), this, [this] {
            // The context is looked up at the click, and without one the click does nothing.
            if (QWidget* context = container_.read(navigatorKeyProvider)->currentContext()) NotificationsScreen::open(*context);
        });
        notifications->setTrailingIcon(QStringLiteral("chevron-right"));
        column.addWidget(notifications);
        auto* security = new SettingsTile(QStringLiteral("shield"), l10n->settingsAccountSecurity(), this,
                                          [this] { openAccountPage(false); });
        security->setSubtitle(l10n->settingsAccountSecuritySubtitle());
        security->setTrailingIcon(QStringLiteral("open-in-new"));
        column.addWidget(security);
    }
    auto* marketingSwitch = new ToggleSwitch;
    marketingSwitch->setChecked(user.marketing);
    // The handlers copy user, since auth ends with build(). The line and its switch both ask for
    // the opposite of that copy, so with marketing off two quick clicks both ask for on rather
    // than undoing each other.
    auto* marketing = new SettingsTile(QStringLiteral("mail"), l10n->settingsMarketing(), this,
                                       [this, user] { setMarketing(!user.marketing); });
    marketing->setSubtitle(l10n->settingsMarketingSubtitle());
    marketing->setTrailing(marketingSwitch);
    // The switch follows the account: a click asks, the next rebuild shows the answer.
    connect(marketingSwitch, &QAbstractButton::clicked, this, [this, marketingSwitch, user] {
        // The button has toggled itself by the time clicked() arrives, so this puts the old value
        // back. With marketing off, the click shows on, this returns it to off, and the request
        // asks for on.
        marketingSwitch->setChecked(user.marketing);
        setMarketing(!user.marketing);
    });
    column.addWidget(marketing);
    column.addWidget(new SettingsTile(QStringLiteral("logout"), l10n->settingsSignOut(), this, [this] { signOut(); }));
    auto* remove = new SettingsTile(QStringLiteral("delete"), l10n->settingsDeleteAccount(), this, [this] { confirmDelete(); });
    remove->setIconColour(brivonColors::error);
    remove->setTitleColour(brivonColors::error);
    column.addWidget(remove);
    column.addWidget(settingsDivider(this));
}

void AccountSection::signInWithKel() {
    const QString language = AppLocalizations::of(this)->localeCode();
    onFailure(container_.notifier(authProvider).signIn(language), this, [this](std::exception_ptr error) {
        // Backing out of the sign-in is no error, so it shows no message.
        if (!isSignInCancellation(error)) MessagePlace::showMessage(this, authErrorMessage(this, error));
    });
}

void AccountSection::setMarketing(bool marketing) {
    onFailure(container_.notifier(authProvider).setMarketing(marketing), this, [this](std::exception_ptr) {
        MessagePlace::showMessage(this, AppLocalizations::of(this)->settingsMarketingFailed());
    });
}

void AccountSection::signOut() {
    const std::shared_ptr<Navigator> navigator = container_.read(navigatorKeyProvider);
    state::whenFinished(container_.notifier(authProvider).signOut(), this, [navigator](QFuture<void> done) {
        // The exception is taken and dropped: the app returns to the first page whether or not the
        // sign-out succeeded.
        try {
            done.waitForFinished();
        } catch (...) {
        }
        navigator->popToFirst();
    });
}

void AccountSection::confirmDelete() {
    // The dialog's event loop may rebuild the lines or close the screen: what is read after it is
    // copied before it or reached through the guard.
    const QPointer<AccountSection> self(this);
    state::Container& container = container_;
    const AuthState auth = container.read(authProvider);
    const auto l10n = AppLocalizations::of(this);
    if (!auth.isSignedIn() || auth.legacy) {
        // The order of the test matters: self is looked at only after the dialog has closed, when
        // it may have become null.
        if (!confirmAction(this, l10n->settingsDeleteTitle(), l10n->settingsDeleteText(), l10n->deleteButton(), true) || !self)
            return;
        const std::shared_ptr<Navigator> navigator = container.read(navigatorKeyProvider);
        state::whenFinished(container.notifier(authProvider).deleteAccount(), this, [self, navigator](QFuture<void> done) {
            try {
                done.waitForFinished();
                // Skipped when the deletion failed, since the line above throws; the user then
                // stays on this screen and gets a message.
                navigator->popToFirst();
            } catch (...) {
                if (self) MessagePlace::showMessage(self, authErrorMessage(self, std::current_exception()));
            }
        });
        return;
    }
    // Confirming deletes nothing by itself here; it only opens the account's deletion page.
    if (confirmAction(this, l10n->settingsDeleteKelTitle(), l10n->settingsDeleteKelText(), l10n->settingsContinue(), true) && self)
        self->openAccountPage(true);
}

void AccountSection::openAccountPage(bool deletion) {
    const std::shared_ptr<KelAuth> kel = container_.read(kelAuthProvider);
    // No KelAuth, or no usable address in its links, means the click has no effect.
    if (!kel) return;
    const KelAccountLinks links = kel->accountLinks();
    const QUrl page = deletion ? links.deletion : links.security;
    if (page.isValid() && !page.isEmpty()) container_.read(urlOpenerProvider)(page);
}

}  // namespace brivon
