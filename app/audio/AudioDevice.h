#pragma once

#include <QString>

namespace brivon {

// An audio input device as the host lists it. Immutable.
struct AudioDevice {
    // The host's identifier of the device.
    QString id;
    // "" when the host gives none.
    QString name;
    // Input channels; 1 when the host gives none.
    int channels = 1;

    bool operator==(const AudioDevice&) const = default;
};

}  // namespace brivon
