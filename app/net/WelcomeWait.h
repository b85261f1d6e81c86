#pragma once

#include "StationTimings.h"

#include <QObject>

#include <functional>
#include <memory>

namespace brivon {

class StationClient;

// Checks the client at the timings' welcome pace and calls `then` once it is no longer
// connecting, once the welcome wait has passed, or once `stop` says so; nothing is called after
// `context` is destroyed.
void awaitWelcome(QObject* context, const std::shared_ptr<StationClient>& client, const StationTimings& timings,
                  std::function<bool()> stop, std::function<void()> then);

}  // namespace brivon
