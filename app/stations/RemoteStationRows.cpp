/*
 * Builds the row list by scanning all discovered stations once for each remembered one, so the
 * cost grows with the product of both list sizes.
 */
#include "RemoteStationRows.h"

#include <algorithm>

namespace brivon {

std::vector<RemoteStationRow> remoteStationRows(const std::vector<FoundStation>& discovered,
                                                const std::vector<KnownStation>& known) {
    std::vector<RemoteStationRow> rows;
    for (const FoundStation& station : discovered) rows.push_back({.station = station});
    for (const KnownStation& record : known) {
        const bool found = std::any_of(discovered.begin(), discovered.end(), [&](const FoundStation& station) {
            // Either match is enough: a station that now answers at another address still matches
            // by name and gets no second, offline row.
            return station.id() == record.key() || station.name == record.name;
        });
        if (found) continue;
        rows.push_back({.station = FoundStation{.name = record.name, .host = record.host, .port = record.port,
                                                .camera = false, .stationId = record.stationId},
                        .offline = true});
    }
    return rows;
}

}  // namespace brivon
