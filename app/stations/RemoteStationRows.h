#pragma once

#include "net/FoundStation.h"
#include "net/KnownStation.h"

#include <vector>

namespace brivon {

// One station the remote screen lists.
struct RemoteStationRow {
    FoundStation station;
    // Not found on the network now; listed because it is remembered.
    bool offline = false;
};

// The discovered stations in discovery order, then each remembered station that no discovered
// one matches (same host and port, or same name) as an offline row, in remembered order.
std::vector<RemoteStationRow> remoteStationRows(const std::vector<FoundStation>& discovered,
                                                const std::vector<KnownStation>& known);

}  // namespace brivon
