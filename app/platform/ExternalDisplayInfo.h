#pragma once

#include <QString>

#include <optional>

namespace brivon {

// A connected output: a window the host reported, or (with a name) an output linked to a station
// over the network. Sizes are in points; scale is pixels per point.
struct ExternalDisplayInfo {
    double width = 0;
    double height = 0;
    double scale = 1;
    // The linked station's name; set only for network outputs.
    std::optional<QString> name;

    // The name when set, else "1920x1080 @2.00x".
    QString toString() const;

    bool operator==(const ExternalDisplayInfo&) const = default;
};

}  // namespace brivon
