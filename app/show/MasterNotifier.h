#pragma once

#include "EditorClock.h"
#include "model/Duration.h"
#include "state/Notifier.h"

#include <memory>
#include <optional>

namespace brivon {

// The master level 0..1 that scales every output's opacities and video volumes, with at most
// one running fade. A level that is not finite changes nothing, a running fade included.
class MasterNotifier : public state::Notifier<double> {
public:
    // Stops a running fade.
    void set(double level);
    // Linear from the current level, stepped every 16 ms and timed by a stopwatch, so a late step
    // does not lengthen the fade; a duration of 0 or less sets the target at once.
    void fadeTo(double target, Duration duration);

protected:
    double build(state::Ref& ref) override;

private:
    struct Fade {
        double from = 0;
        double to = 0;
        Duration duration{0};
        std::unique_ptr<Stopwatch> stopwatch;
        std::unique_ptr<Ticker> ticker;
    };

    void step();
    void cancelFade() { fade_.reset(); }

    std::optional<Fade> fade_;
};

extern const state::NotifierProvider<MasterNotifier> masterProvider;

}  // namespace brivon
