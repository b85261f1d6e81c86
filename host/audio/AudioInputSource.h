#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace brivon::host {

// One wanted live source: the engine source `id` ("" is the default source) fed by the average
// of some channels of a device.
struct AudioInputSource {
    QString id;
    // The device's identifier; none is the system's default input.
    std::optional<QString> device;
    // 0-based channel indices; empty (or none valid) means all channels.
    std::vector<int> channels;

    bool operator==(const AudioInputSource&) const = default;
};

// The answer per source id: "ok", "unavailable" or "denied".
using AudioInputStatuses = std::map<QString, QString>;

}  // namespace brivon::host
