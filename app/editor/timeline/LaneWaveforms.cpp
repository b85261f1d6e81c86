/*
 * Hands out waveforms by media path to callers that draw before the data is there. The first
 * request for a path starts a load and returns null; when the load finishes with a waveform, it is
 * kept and its path is announced, and later requests are answered from what was kept.
 */
#include "LaneWaveforms.h"

#include "audio/WaveformCache.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"

#include <QDebug>

namespace brivon {

LaneWaveforms::LaneWaveforms(Load load, QObject* parent) : QObject(parent), load_(std::move(load)) {}

LaneWaveforms::Load LaneWaveforms::cacheOf(state::Container& container) {
    return [&container](const QString& path) { return container.read(waveformCacheProvider)->of(path); };
}

WaveformPtr LaneWaveforms::of(const QString& path) {
    if (const auto found = ready_.constFind(path); found != ready_.constEnd()) return *found;
    if (asked_.contains(path) || path.isEmpty()) return nullptr;
    // Marked before loading, so a path whose load throws or gives null is not loaded again and
    // repeated calls do not log the same failure again.
    asked_.insert(path);
    QFuture<WaveformPtr> asked;
    try {
        asked = load_(path);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[timeline] sem forma de onda: %1: %2").arg(path, state::errorText(std::current_exception()));
        return nullptr;
    }
    state::whenFinished(asked, this, [this, path](QFuture<WaveformPtr> done) {
        WaveformPtr waveform;
        try {
            done.waitForFinished();
            waveform = done.result();
        } catch (...) {
            qWarning().noquote()
                << QStringLiteral("[timeline] sem forma de onda: %1: %2").arg(path, state::errorText(std::current_exception()));
        }
        if (!waveform) return;
        ready_.insert(path, waveform);
        emit arrived(path);
    });
    return nullptr;
}

}  // namespace brivon
