#pragma once

#include "state/Provider.h"

#include <QFuture>

#include <memory>

namespace brivon {

namespace state {
class Container;
}

// Opens the live screen over the editor, for the editor's Live button and Ctrl+L.
class LiveLauncher {
public:
    explicit LiveLauncher(state::Container& container) : container_(container) {}

    // False while the root view is not mounted: there is nowhere to show the live screen.
    bool available() const;
    // Finishes when the live screen has been closed; at once when unavailable.
    QFuture<void> open();

private:
    state::Container& container_;
};

extern const state::Provider<std::shared_ptr<LiveLauncher>> liveLauncherProvider;

}  // namespace brivon
