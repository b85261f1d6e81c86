#pragma once

#include "auth/AuthState.h"
#include "state/Subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace brivon {

namespace state {
class Container;
}

// The root view's home: the splash while the session is restored, the welcome screen while
// signed out, the projects view while signed in. The change of the account state alone switches
// the page. Without an identity service there is nothing to sign in to, and the projects view
// shows from the start.
class AuthGate : public QWidget {
    Q_OBJECT

public:
    // Makes the projects view, each time the gate shows it anew.
    using ProjectsView = std::function<QWidget*(state::Container& container, QWidget* parent)>;
    enum class Page { splash, welcome, projects };

    AuthGate(state::Container& container, ProjectsView projects, QWidget* parent = nullptr);
    ~AuthGate() override;

    Page page() const { return page_; }
    QWidget* current() const { return current_; }

private:
    void show(const AuthState& state);

    state::Container& container_;
    ProjectsView projects_;
    bool signInAvailable_;
    Page page_ = Page::splash;
    QPointer<QWidget> current_;
    state::Subscription auth_;
};

}  // namespace brivon
