#pragma once

#include "state/Provider.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace brivon {

enum class LifecycleState {
    // The main window is shown and not minimised.
    resumed,
    // Minimised or hidden.
    paused,
    // The application is quitting.
    detached,
};

// The application's life cycle on the desktop, read from the main window: shown or restored is
// resumed, minimised or hidden is paused, quitting is detached; a focus change changes nothing.
class AppLifecycle : public QObject {
    Q_OBJECT

public:
    AppLifecycle();

    LifecycleState state() const { return state_; }
    // Follows this window from now on.
    void watch(QWidget* window);
    // Announces a state that differs from the current one.
    void set(LifecycleState state);

signals:
    void changed(brivon::LifecycleState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> window_;
    LifecycleState state_ = LifecycleState::resumed;
};

// One per UI engine; the main engine's start-up hands it the root view's window.
extern const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;

}  // namespace brivon
