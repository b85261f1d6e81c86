/*
 * Keeps one page in a layout and swaps it as the account state changes. The constructor subscribes
 * to that state, and each report goes through show(), which picks a page, keeps the present one if
 * the choice is the same, and otherwise builds the new page before deleting the old.
 */
#include "AuthGate.h"

#include "auth/AuthController.h"
#include "AuthSplash.h"
#include "AuthWelcomeScreen.h"
#include "media/MediaStoreNotifier.h"
#include "widgets/DialogHome.h"

#include <QVBoxLayout>

namespace brivon {

AuthGate::AuthGate(state::Container& container, ProjectsView projects, QWidget* parent)
    : QWidget(parent), container_(container), projects_(std::move(projects)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Set before listening, as show() decides by it and the member has no initial value.
    signInAvailable_ = container_.notifier(authProvider).isSignInAvailable();
    auth_ = container_.listen(authProvider, [this](const AuthState& state) { show(state); }, true);
}

AuthGate::~AuthGate() = default;

void AuthGate::show(const AuthState& state) {
    Page next = Page::projects;
    if (signInAvailable_ && !state.isSignedIn())
        next = state.kind == AuthState::Kind::loading ? Page::splash : Page::welcome;
    // page_ starts as splash, so current_ is tested too; without that a first splash would not be
    // built.
    if (current_ && next == page_) return;
    page_ = next;
    QWidget* page = nullptr;
    switch (next) {
    case Page::splash:
        page = new AuthSplash(container_.read(assetFolderProvider), this);
        break;
    case Page::welcome:
        page = new AuthWelcomeScreen(container_, this);
        break;
    case Page::projects:
        page = projects_(container_, this);
        break;
    }
    // A page that is replaced takes its dialogs with it, as one the navigator pops does.
    DialogHome::install(*page);
    delete current_.data();
    current_ = page;
    layout()->addWidget(page);
}

}  // namespace brivon
