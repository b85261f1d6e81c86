/*
 * Derives the application's state from one watched window's show, hide and window-state events,
 * and from the quit signal. Each source ends in `set`, which emits only real changes.
 */
#include "AppLifecycle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace brivon {

const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider{
    "appLifecycle", [](state::Ref&) { return std::make_shared<AppLifecycle>(); }};

AppLifecycle::AppLifecycle() {
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { set(LifecycleState::detached); });
}

void AppLifecycle::watch(QWidget* window) {
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (!window) return;
    window->installEventFilter(this);
    // Read at once, since the window may already be hidden or minimised and send no event. Passing
    // null instead keeps the last state.
    follow();
}

void AppLifecycle::set(LifecycleState state) {
    // Detached is final: a window hidden during quitting must not turn it back into paused.
    if (state == state_ || state_ == LifecycleState::detached) return;
    state_ = state;
    emit changed(state);
}

void AppLifecycle::follow() {
    if (!window_) return;
    // A focus change leaves the state as it is.
    set(window_->isVisible() && !window_->isMinimized() ? LifecycleState::resumed : LifecycleState::paused);
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            follow();
            break;
        default:
            break;
        }
    return QObject::eventFilter(watched, event);
}

}  // namespace brivon
