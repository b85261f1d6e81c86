#pragma once

#include "state/Provider.h"

#include <QFuture>

#include <memory>

class QWidget;

namespace brivon {

// Opens the live screen over a view. The editor's Live button and Ctrl+L use it; while no live
// screen is built in, the launcher is unavailable, the button disabled and the key does nothing.
class LiveLauncher {
public:
    virtual ~LiveLauncher() = default;
    virtual bool available() const { return false; }
    // Finishes when the live screen has been closed; at once when unavailable.
    virtual QFuture<void> open(QWidget* view);
};

extern const state::Provider<std::shared_ptr<LiveLauncher>> liveLauncherProvider;

}  // namespace brivon
