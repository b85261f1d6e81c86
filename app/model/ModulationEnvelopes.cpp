/*
 * Keeps one smoothed level per modulation id. stepSources reads each modulation's band, moves its
 * stored level through envelopeStep and then drops the ids it did not visit, so it needs the full
 * list of modulations on every call.
 */
#include "ModulationEnvelopes.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace brivon {

double envelopeStep(double current, double target, int attackMs, int releaseMs, double dtMs) {
    const int tau = target > current ? attackMs : releaseMs;
    if (tau <= 0) return target;
    // With a time constant of 10 ms, a 10 ms step from 0 toward 1 reaches about 0.632; two 5 ms
    // steps land on the same value.
    return current + (target - current) * (1 - std::exp(-dtMs / tau));
}

ModulationEnvelopes ModulationEnvelopes::merged(const QHash<QString, double>& overlay) const {
    QHash<QString, double> values = values_;
    for (auto it = overlay.begin(); it != overlay.end(); ++it) values.insert(it.key(), it.value());
    return ModulationEnvelopes(std::move(values));
}

void ModulationEnvelopes::stepSources(const std::vector<Modulation>& modulations, const SignalLookup& signalsOf,
                                      double dtMs) {
    // A broken clock reading counts as no time passing.
    if (!(dtMs >= 0) || !std::isfinite(dtMs)) dtMs = 0;
    QSet<QString> stepped;
    for (const Modulation& modulation : modulations) {
        const std::optional<AudioSignals> reading = signalsOf(modulation);
        if (!reading) continue;
        const double band = (*reading)[modulation.source];
        // A band that is not a number reads as silence.
        const double target = std::isnan(band) ? 0.0 : std::clamp(band, 0.0, 1.0);
        // A modulation seen for the first time starts from 0 and rises with its attack time.
        const double current = (*this)[modulation.id];
        values_.insert(modulation.id, envelopeStep(current, target, modulation.attackMs, modulation.releaseMs, dtMs));
        stepped.insert(modulation.id);
    }
    values_.removeIf([&](const QHash<QString, double>::iterator& it) { return !stepped.contains(it.key()); });
}

}  // namespace brivon
