#pragma once

#include "AudioSignals.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

// The analysed bands of one audio file: five bytes a frame (level, bass, mid, high, beat, each the
// value × 255), frame k at offsetMs + k / framesPerSecond seconds of file time. Immutable.
class TrackSignals {
public:
    // framesPerSecond must be a finite number above 0 and offsetMs finite; the frames are the first
    // whole multiple of five bytes.
    TrackSignals(double framesPerSecond, double offsetMs, QByteArray frames);

    // The track-signals file the engine writes ("BRVS", version 1, little-endian); none for
    // anything it refuses, never an error.
    static std::shared_ptr<const TrackSignals> parse(const QByteArray& bytes);

    double framesPerSecond() const { return framesPerSecond_; }
    double offsetMs() const { return offsetMs_; }
    const QByteArray& frames() const { return frames_; }
    qsizetype frameCount() const { return frames_.size() / 5; }

    // The bands at a file time, interpolated between frames; silence before the first frame, past
    // the last one and without frames.
    AudioSignals at(double fileMs) const;

private:
    double framesPerSecond_;
    double offsetMs_;
    QByteArray frames_;
};

using TrackSignalsPtr = std::shared_ptr<const TrackSignals>;

// The loaded signals of a media path, or nullptr when they are not (yet) there.
using TrackSignalsLookup = std::function<TrackSignalsPtr(const QString& path)>;

}  // namespace brivon
