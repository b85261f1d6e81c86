#pragma once

#include "Container.h"
#include "Subscription.h"

#include <functional>
#include <vector>

namespace brivon::state {

// Calls `changed` whenever any of the holders changes; listening ends with the subscriptions.
template <class... P>
[[nodiscard]] std::vector<Subscription> listenAll(Container& container, const std::function<void()>& changed,
                                                  const P&... providers) {
    std::vector<Subscription> subscriptions;
    subscriptions.reserve(sizeof...(providers));
    (subscriptions.push_back(container.listen(providers, [changed](const auto&) { changed(); })), ...);
    return subscriptions;
}

}  // namespace brivon::state
