#pragma once

#include "AudioReading.h"
#include "model/AudioSignals.h"

#include <QHash>
#include <QString>

#include <optional>

namespace brivon {

enum class AudioInputStatus { off, starting, on, unavailable, denied };

// The live input: its status, the latest reading per source id ("" is the default input, a
// live-input track's source is the track's id) and the host's answer per source id. No value
// equality: every poll is a change that watchers hear.
struct AudioInputState {
    AudioInputStatus status = AudioInputStatus::off;
    QHash<QString, AudioReading> readings;
    QHash<QString, QString> sourceStatus;

    // None unless the input is on and the source has a fresh reading.
    std::optional<AudioSignals> signalsOf(const QString& sourceId) const;
};

}  // namespace brivon
