#include "LiveLauncher.h"

namespace brivon {

const state::Provider<std::shared_ptr<LiveLauncher>> liveLauncherProvider{
    "liveLauncher", [](state::Ref&) { return std::make_shared<LiveLauncher>(); }};

QFuture<void> LiveLauncher::open(QWidget*) {
    return QtFuture::makeReadyFuture();
}

}  // namespace brivon
