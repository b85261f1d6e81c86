#pragma once

#include "net/FoundStation.h"
#include "net/KnownStation.h"
#include "platform/DisplayInfo.h"

#include <QSet>
#include <QString>

#include <vector>

namespace brivon {

class AppLocalizations;

// A station the projectors dialog offers: seen by discovery, or remembered and not seen now.
struct ProjectorStation {
    FoundStation station;
    bool offline = false;

    bool operator==(const ProjectorStation&) const = default;
};

// One entry of an output's target menu. The value is "" for a separate window, a display id for
// that display, or "net:" and a station key for that station.
struct ProjectorTarget {
    QString value;
    QString label;
    bool station = false;

    bool operator==(const ProjectorTarget&) const = default;
};

inline const QString netTargetPrefix = QStringLiteral("net:");

// The stations discovery sees, in its order; then the remembered ones that none of those matches
// (same key, host or name), as offline; then the stations outputs are linked to that the list
// does not hold yet.
std::vector<ProjectorStation> projectorStations(const std::vector<FoundStation>& discovered,
                                                const std::vector<KnownStation>& known,
                                                const std::vector<FoundStation>& linked);

// "Separate window", each display, each station; a station is "connected" when its key is among
// `connectedKeys` (the stations some output of the project is connected to), "not answering" when
// it is also among `silentKeys`.
std::vector<ProjectorTarget> projectorTargets(const AppLocalizations& l10n, const std::vector<DisplayInfo>& displays,
                                              const std::vector<ProjectorStation>& stations,
                                              const QSet<QString>& connectedKeys, const QSet<QString>& silentKeys = {});

// What a failed connection to a station tells the user, by its code.
QString stationConnectError(const AppLocalizations& l10n, const QString& code);

}  // namespace brivon
