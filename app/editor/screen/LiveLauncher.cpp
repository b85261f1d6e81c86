/*
 * Connects the editor to the live screen through the root navigator's key. Both methods read the
 * key from the container at each call, so the launcher holds no view that could go stale.
 */
#include "LiveLauncher.h"

#include "live/LiveScreen.h"
#include "shell/Navigator.h"

namespace brivon {

const state::Provider<std::shared_ptr<LiveLauncher>> liveLauncherProvider{
    "liveLauncher", [](state::Ref& ref) { return std::make_shared<LiveLauncher>(ref.container()); }};

bool LiveLauncher::available() const {
    return container_.read(navigatorKeyProvider)->currentContext() != nullptr;
}

QFuture<void> LiveLauncher::open() {
    return LiveScreen::open(*container_.read(navigatorKeyProvider), container_);
}

}  // namespace brivon
