/*
 * Advances the modulation envelopes each time the live audio input notifies. While the input is
 * on, the time since the previous step and each modulation's signals move the envelopes forward;
 * any other status resets them. Both paths publish a new frame.
 */
#include "ModulationEnvelopesNotifier.h"

#include "AudioInputController.h"
#include "show/SceneNotifier.h"
#include "model/SceneTrackModulation.h"

#include <algorithm>

namespace brivon {

const state::NotifierProvider<ModulationEnvelopesNotifier> modulationEnvelopesProvider{"modulationEnvelopes"};

ModulationEnvelopesNotifier::ModulationEnvelopesNotifier(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        // Shared so that copies of the clock read the same stopwatch.
        auto stopwatch = std::make_shared<QElapsedTimer>();
        stopwatch->start();
        clock_ = [stopwatch] { return stopwatch->elapsed(); };
    }
}

ModulationFrame ModulationEnvelopesNotifier::build(state::Ref& ref) {
    ref.listen(audioInputProvider, [this](const AudioInputState& input) { step(input); });
    return {};
}

void ModulationEnvelopesNotifier::step(const AudioInputState& input) {
    if (input.status == AudioInputStatus::on) {
        const qint64 now = clock_();
        // With the previous step at 1000 and now at 1033 this gives 33 ms, capped at maxStepMs;
        // the first step has no predecessor and counts as 0.
        lastStepMs_ = previousMs_ ? std::clamp(double(now - *previousMs_), 0.0, maxStepMs) : 0.0;
        previousMs_ = now;
        const ScenePtr scene = ref().read(sceneProvider);
        envelopes_.stepSources(
            scene->modulations(),
            [&](const Modulation& modulation) -> std::optional<AudioSignals> {
                const std::optional<QString> source = liveSourceOf(*scene, modulation);
                return source ? input.signalsOf(*source) : std::nullopt;
            },
            lastStepMs_);
    } else {
        envelopes_.reset();
        // Without this, the first step after the input returns would count the time it was off.
        previousMs_.reset();
        lastStepMs_ = 0;
    }
    // The frame gets its own copy, so later steps do not change one already published.
    setState({.envelopes = std::make_shared<const ModulationEnvelopes>(envelopes_), .step = state().step + 1});
}

}  // namespace brivon
