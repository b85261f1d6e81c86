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
    connect(&timer_, &QTimer::timeout, this, &OutputFramePacer::tick);
}

void OutputFramePacer::pace(QWidget* view) {
    views_.emplace_back(view);
    if (timer_.isActive()) return;
    start_ = Clock::now();
    ticks_ = 0;
    scheduleNext();
}

int OutputFramePacer::pacedViews() const {
    return static_cast<int>(std::count_if(views_.begin(), views_.end(), [](const QPointer<QWidget>& v) { return !v.isNull(); }));
}

void OutputFramePacer::tick() {
    std::erase_if(views_, [](const QPointer<QWidget>& view) { return view.isNull(); });
    if (views_.empty()) return;
    for (const QPointer<QWidget>& view : views_) view->update();
    scheduleNext();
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
