#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace brivon::host {

// A source as the sound server lists it, with the format it records in.
struct PulseSource {
    QString name;
    int rate = 0;
    int channels = 0;
    // The server's position of each channel, so that a capture takes them as they are.
    std::vector<int> positions;
    // The monitor of an output, which Qt's device list leaves out.
    bool monitor = false;

    bool operator==(const PulseSource&) const = default;
};

// What the sound server says of its sources; `reachable` false while no server answers.
struct PulseSourceList {
    bool reachable = false;
    // Which connection to the server answered, counted from 1: streams of an earlier one are gone,
    // even when the server came back with the same sources.
    int connection = 0;
    // The server's own default; empty when it names none.
    QString defaultName;
    std::vector<PulseSource> sources;

    bool operator==(const PulseSourceList&) const = default;

    std::optional<PulseSource> find(const QString& name) const {
        for (const PulseSource& source : sources)
            if (source.name == name) return source;
        return std::nullopt;
    }
    // The server's default, else the first source that is not a monitor, as Qt would take.
    std::optional<PulseSource> defaultSource() const {
        if (const std::optional<PulseSource> named = find(defaultName)) return named;
        for (const PulseSource& source : sources)
            if (!source.monitor) return source;
        return std::nullopt;
    }
};

}  // namespace brivon::host
