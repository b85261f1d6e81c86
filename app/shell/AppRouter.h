#pragma once

#include "links/KelRouter.h"
#include "state/Notifier.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace brivon {

class Navigator;

// The app's link router over the product's web hosts: "/settings" and "/notifications", each
// opening its page on the navigator when it is mounted.
std::shared_ptr<const KelRouter> brivonRouter(state::Container& container, std::shared_ptr<Navigator> navigator,
                                              QStringList ownedHosts);

// The engine's router, set once by start-up right after the root view runs; null before.
extern const state::StateProvider<std::shared_ptr<const KelRouter>> appRouterProvider;

// Lets the app's router take the link; when there is no router yet, or it does not take the link,
// `fallback` gets it.
void openLinkInAppOr(state::Container& container, const QUrl& link, const std::function<void(const QUrl&)>& fallback);

}  // namespace brivon
