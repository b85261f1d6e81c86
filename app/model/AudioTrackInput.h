#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace brivon {

// The live input an audio track stands for. Equal by value, channels compared in order.
struct AudioTrackInput {
    // None: the default input device.
    std::optional<QString> device;
    QString deviceName;
    // 0-based input channels.
    std::vector<int> channels;

    // Channels counted from 1: "" for none, "1–4" for one unbroken run of two or more, else "2, 4".
    QString channelsLabel() const;

    bool operator==(const AudioTrackInput& other) const = default;
    std::size_t hash() const;
};

}  // namespace brivon

template <>
struct std::hash<brivon::AudioTrackInput> {
    std::size_t operator()(const brivon::AudioTrackInput& input) const noexcept { return input.hash(); }
};
