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

void OutputFramePacer::pace(QWidget* view, std::function<void()> onTick) {
    if (!onTick) onTick = [guarded = QPointer<QWidget>(view)] { guarded->update(); };
    views_.push_back({view, std::move(onTick)});
    if (!timed_ || timer_.isActive()) return;
    start_ = Clock::now();
    ticks_ = 0;
    scheduleNext();
}

int OutputFramePacer::pacedViews() const {
    return static_cast<int>(std::count_if(views_.begin(), views_.end(), [](const Paced& paced) { return !paced.view.isNull(); }));
}

void OutputFramePacer::setTimed(bool timed) {
    timed_ = timed;
    if (!timed_) {
        timer_.stop();
    } else if (!timer_.isActive() && !views_.empty()) {
        start_ = Clock::now();
        ticks_ = 0;
        scheduleNext();
    }
}

void OutputFramePacer::tick() {
    std::erase_if(views_, [](const Paced& paced) { return paced.view.isNull(); });
    // A tick may pace or destroy views: only those paced before it, and still there, take it.
    const std::vector<Paced> views = views_;
    for (const Paced& paced : views)
        if (!paced.view.isNull()) paced.onTick();
}

void OutputFramePacer::scheduleNext() {
    // Deadlines on a fixed grid from the start, so that rounding to milliseconds never drifts;
    // frames missed by a stall are skipped, not caught up.
    const Clock::time_point now = Clock::now();
    ++ticks_;
    if (start_ + ticks_ * frame < now) {
        start_ = now;
        ticks_ = 1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(start_ + ticks_ * frame - now);
    timer_.start(std::max<int>(static_cast<int>(wait.count()), 0));
}

}  // namespace brivon::host
