#pragma once

#include "AudioInputState.h"
#include "ModulationFrame.h"
#include "model/ModulationEnvelopes.h"
#include "state/Notifier.h"

#include <QElapsedTimer>

#include <functional>

namespace brivon {

// The holder of the live modulation envelopes: every new live input state steps them by the
// time since the previous step (0 for the first, at most 100 ms), toward the signals of each
// modulation's live source; any status but on empties them.
class ModulationEnvelopesNotifier : public state::Notifier<ModulationFrame> {
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    static constexpr double maxStepMs = 100;

    explicit ModulationEnvelopesNotifier(Clock clock = {});

    // The dt of the latest step.
    double lastStepMs() const { return lastStepMs_; }

protected:
    ModulationFrame build(state::Ref& ref) override;

private:
    void step(const AudioInputState& input);

    Clock clock_;
    // Time of the previous step; none while the input is not on.
    std::optional<qint64> previousMs_;
    double lastStepMs_ = 0;
    ModulationEnvelopes envelopes_;
};

extern const state::NotifierProvider<ModulationEnvelopesNotifier> modulationEnvelopesProvider;

}  // namespace brivon
