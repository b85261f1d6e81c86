#pragma once

#include <QString>

namespace brivon::host {

// An input device as the system lists it.
struct AudioInputDevice {
    // The sound server's name of the device.
    QString id;
    // The identifier when the device has no description.
    QString name;
    // At least 1.
    int channels = 1;

    bool operator==(const AudioInputDevice&) const = default;
};

}  // namespace brivon::host
