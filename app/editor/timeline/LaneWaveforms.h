#pragma once

#include "audio/Waveform.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace brivon {

namespace state {
class Container;
}

// The waveforms the lanes of one panel draw, by media path: each asked for once from the
// waveform cache; a path whose waveform never arrives stays without one.
class LaneWaveforms : public QObject {
    Q_OBJECT

public:
    using Load = std::function<QFuture<WaveformPtr>(const QString& path)>;

    explicit LaneWaveforms(Load load, QObject* parent = nullptr);
    // Through the container's waveform cache.
    static Load cacheOf(state::Container& container);

    // The waveform when it has arrived; asks for it the first time.
    WaveformPtr of(const QString& path);

signals:
    void arrived(const QString& path);

private:
    Load load_;
    QHash<QString, WaveformPtr> ready_;
    QSet<QString> asked_;
};

}  // namespace brivon
