#pragma once

#include "AudioSignals.h"
#include "Modulation.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace brivon {

// The smoothed band value (0..1) of each modulation, by modulation id. The live set is stepped in
// place by its owner; merged() always builds a new set.
class ModulationEnvelopes {
public:
    // The current signals of a modulation's source; none when it has no current reading.
    using SignalLookup = std::function<std::optional<AudioSignals>(const Modulation&)>;

    ModulationEnvelopes() = default;
    explicit ModulationEnvelopes(QHash<QString, double> values) : values_(std::move(values)) {}

    // 0 for an id without an envelope.
    double operator[](const QString& id) const { return values_.value(id, 0.0); }
    bool contains(const QString& id) const { return values_.contains(id); }
    bool isEmpty() const { return values_.isEmpty(); }
    const QHash<QString, double>& values() const { return values_; }

    // This set overlaid by the given values, which win.
    ModulationEnvelopes merged(const QHash<QString, double>& overlay) const;
    void reset() { values_.clear(); }

    // One attack/release step of dt milliseconds toward each modulation's band. A modulation whose
    // source answers none loses its envelope, as does every id not among the modulations.
    void stepSources(const std::vector<Modulation>& modulations, const SignalLookup& signalsOf, double dtMs);

private:
    QHash<QString, double> values_;
};

// One step of the one-pole attack/release filter from `current` toward `target` over dt ms:
// the attack time while rising, else the release time; a time of 0 or less jumps to the target.
double envelopeStep(double current, double target, int attackMs, int releaseMs, double dtMs);

}  // namespace brivon
