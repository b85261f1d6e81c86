#include "MasterNotifier.h"

#include "model/Finite.h"

#include <algorithm>

namespace brivon {

const state::NotifierProvider<MasterNotifier> masterProvider{"master"};

namespace {
double unit(double level) {
    return std::clamp(level, 0.0, 1.0);
}
}  // namespace

double MasterNotifier::build(state::Ref& ref) {
    ref.onDispose([this] { cancelFade(); });
    return 1.0;
}

void MasterNotifier::set(double level) {
    if (!isFinite(level)) return;
    cancelFade();
    setState(unit(level));
}

void MasterNotifier::fadeTo(double target, Duration duration) {
    if (!isFinite(target)) return;
    cancelFade();
    if (duration <= Duration{0}) {
        setState(unit(target));
        return;
    }
    const std::shared_ptr<EditorClock> clock = ref().read(editorClockProvider);
    // From a whole Fade: clang 14 cannot default-construct this nested struct through emplace().
    Fade& fade = fade_.emplace(Fade{});
    fade.from = state();
    fade.to = target;
    fade.duration = duration;
    fade.stopwatch = std::make_unique<Stopwatch>(*clock);
    fade.stopwatch->start();
    fade.ticker = clock->every(std::chrono::milliseconds(16), [this] { step(); });
}

void MasterNotifier::step() {
    if (!fade_) return;
    const double p = std::clamp(static_cast<double>(fade_->stopwatch->elapsed().count()) /
                                    static_cast<double>(fade_->duration.count()),
                                0.0, 1.0);
    const double level = unit(fade_->from + (fade_->to - fade_->from) * p);
    // The fade ends before the level goes out, so a listener that starts a new fade keeps it.
    if (p >= 1) cancelFade();
    setState(level);
}

}  // namespace brivon
