#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

namespace brivon {

// The drawn sound of one media file: the largest magnitude of each bucket of its audio in time
// order (0..1), and the file's duration.
struct Waveform {
    std::vector<double> peaks;
    qint64 durationMs = 0;
};

using WaveformPtr = std::shared_ptr<const Waveform>;

}  // namespace brivon
