#pragma once

#include "FoundStation.h"
#include "model/Json.h"

#include <QString>

#include <optional>

namespace brivon {

// A station this device paired with: where it was, its pairing code and, on a desk, the project
// output it shows. Immutable.
struct KnownStation {
    QString name;
    QString host;
    int port = 0;
    QString code;
    std::optional<QString> output;
    // The station's announced id when it was known.
    std::optional<QString> stationId;

    // Host, ":" and port, as FoundStation::id.
    QString key() const { return FoundStation::keyOf(host, port); }

    // As the "knownStations" preference keeps it: "name", "host", "port", then "output" and
    // "id" only when set; never the code.
    Json toJson() const;
    // "name", "host", "code", "output" and "id" strings or absent, "port" a number (truncated)
    // or absent; JsonTypeError for a value of another type or an element that is not an object.
    static KnownStation fromJson(const Json& json);

    bool operator==(const KnownStation&) const = default;
};

}  // namespace brivon
