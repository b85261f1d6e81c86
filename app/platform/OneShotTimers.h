#pragma once

#include "state/Provider.h"

#include <chrono>
#include <functional>
#include <memory>

namespace brivon {

// A timer that has not fired yet; destroying it cancels it.
class PendingTimer {
public:
    virtual ~PendingTimer() = default;
};

// One-shot timers on the UI event loop. Tests replace them through oneShotTimersProvider with
// timers they advance by hand.
class OneShotTimers {
public:
    virtual ~OneShotTimers() = default;
    // Calls `fire` once after `delay`, unless the returned timer is destroyed first.
    virtual std::unique_ptr<PendingTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// QTimer.
extern const state::Provider<std::shared_ptr<OneShotTimers>> oneShotTimersProvider;

}  // namespace brivon
