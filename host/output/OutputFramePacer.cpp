#include "OutputFramePacer.h"

#include <algorithm>

namespace brivon::host {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1'000'000 / OutputFramePacer::framesPerSecond));
}  // namespace

OutputFramePacer::OutputFramePacer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        tick();
        if (!views_.empty()) scheduleNext();
    });
}

void OutputFramePacer::pace(QWidget* view, std::function<bool()> onTick) {
    if (!onTick) onTick = [guarded = QPointer<QWidget>(view)] {
        guarded->update();
        return true;
    };
    views_.push_back({view, std::move(onTick)});
    wake();
}

int OutputFramePacer::pacedViews() const {
    return static_cast<int>(std::count_if(views_.begin(), views_.end(), [](const Paced& paced) { return !paced.view.isNull(); }));
}

void OutputFramePacer::wake() {
    const bool resting = isResting();
    idleTicks_ = 0;
    if (timed_ && !views_.empty() && (resting || !timer_.isActive())) restart();
}

void OutputFramePacer::setTimed(bool timed) {
    timed_ = timed;
    if (!timed_)
        timer_.stop();
    else if (!timer_.isActive() && !views_.empty())
        restart();
}

void OutputFramePacer::tick() {
    std::erase_if(views_, [](const Paced& paced) { return paced.view.isNull(); });
    // A tick may pace or destroy views: only those paced before it, and still there, take it.
    const std::vector<Paced> views = views_;
    bool asked = false;
    for (const Paced& paced : views)
        if (!paced.view.isNull()) asked = paced.onTick() || asked;
    if (asked)
        idleTicks_ = 0;
    else if (!isResting())
        ++idleTicks_;
}

void OutputFramePacer::restart() {
    start_ = Clock::now();
    ticks_ = 0;
    scheduleNext();
}

void OutputFramePacer::scheduleNext() {
    if (isResting()) {
        timer_.start(restingInterval);
        // Back on the grid from the tick that ends the rest.
        ticks_ = -1;
        return;
    }
    // Deadlines on a fixed grid from the start, so that rounding to milliseconds never drifts;
    // frames missed by a stall are skipped, not caught up.
    const Clock::time_point now = Clock::now();
    ++ticks_;
    if (ticks_ == 0 || start_ + ticks_ * frame < now) {
        start_ = now;
        ticks_ = 1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(start_ + ticks_ * frame - now);
    timer_.start(std::max<int>(static_cast<int>(wait.count()), 0));
}

}  // namespace brivon::host
