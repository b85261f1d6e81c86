/*
 * Queues callbacks on a clock that moves only in advance(), which runs the due ones in the
 * caller's thread. Queue entry and handle share a flag: destroying the handle clears it, and an
 * entry still queued is dropped unfired.
 */
#pragma once

#include "platform/OneShotTimers.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace brivon::testing {

// Timers that fire only when the test advances their clock.
class FakeTimers final : public OneShotTimers {
public:
    std::unique_ptr<PendingTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        ++started_;
        auto alive = std::make_shared<bool>(true);
        pending_.push_back({now_ + delay, std::move(fire), alive});
        return std::make_unique<Handle>(alive);
    }

    // How many timers have been started so far.
    int started() const { return started_; }

    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        for (;;) {
            // Repeated each round, since a callback may have destroyed another timer's handle.
            std::erase_if(pending_, [](const Timer& t) { return !*t.alive; });
            auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (next == pending_.end() || next->due > until) break;
            // Set before the callback, so timers it starts count from here: in advance(100), one
            // due at 30 that starts a 50 ms timer sees it fire at 80.
            now_ = next->due;
            // Taken out first, because fire() may call start(), which can reallocate pending_ and
            // invalidate next.
            Timer due = std::move(*next);
            pending_.erase(next);
            due.fire();
        }
        now_ = until;
    }

private:
    struct Timer {
        std::chrono::milliseconds due;
        std::function<void()> fire;
        std::shared_ptr<bool> alive;
    };
    struct Handle final : PendingTimer {
        explicit Handle(std::shared_ptr<bool> alive) : alive(std::move(alive)) {}
        ~Handle() override { *alive = false; }
        std::shared_ptr<bool> alive;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Timer> pending_;
    int started_ = 0;
};

}  // namespace brivon::testing
