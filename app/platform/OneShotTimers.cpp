/*
 * Runs a callback once after a delay on a QTimer, which needs a running event loop on the thread
 * that starts it. The returned object owns the QTimer, so dropping it early cancels the callback.
 */
#include "OneShotTimers.h"

#include <QTimer>

namespace brivon {

namespace {

class QtPendingTimer final : public PendingTimer {
public:
    QtPendingTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
        // A QTimer repeats by default.
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        timer_.start(delay);
    }

private:
    QTimer timer_;
};

class QtTimers final : public OneShotTimers {
public:
    std::unique_ptr<PendingTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return std::make_unique<QtPendingTimer>(delay, std::move(fire));
    }
};

}  // namespace

const state::Provider<std::shared_ptr<OneShotTimers>> oneShotTimersProvider{
    "oneShotTimers", [](state::Ref&) -> std::shared_ptr<OneShotTimers> { return std::make_shared<QtTimers>(); }};

}  // namespace brivon
