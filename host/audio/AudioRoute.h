#pragma once

#include <QString>

#include <vector>

namespace brivon::host {

// One engine source fed by a capture: its id and the device channels it averages to mono.
struct AudioRoute {
    QString id;
    // 0-based, each below the device's channel count; never empty.
    std::vector<int> channels;

    // The requested indices that lie within `count` channels, in order (duplicates kept); all
    // channels when none does.
    static std::vector<int> resolve(const std::vector<int>& requested, int count);

    // Averages this route's channels of `frames` interleaved frames of `count` channels into the
    // first `frames` samples of `scratch`, which grows only when it is shorter.
    void mix(const float* interleaved, int frames, int count, std::vector<float>& scratch) const;
};

}  // namespace brivon::host
