/*
 * Turns what is known about displays and stations into the entries of a projector's target menu,
 * and error codes into sentences. projectorStations merges three sources into one list, and
 * projectorTargets then labels that list by link state. The functions keep no state, so equal
 * input gives equal entries, which lets ProjectorRow skip a refill.
 */
#include "ProjectorTargets.h"

#include "l10n/AppLocalizations.h"
#include "net/HeldBack.h"
#include "net/StationProtocol.h"

#include <algorithm>

namespace brivon {

namespace {

QString heldBackText(const AppLocalizations& l10n, const station::HeldBack& held) {
    // Under a minute in seconds; longer in minutes, rounded up, so that no desk comes back too early.
    const QString wait = held.seconds < 60 ? l10n.projectorsWaitSeconds(int(std::max<qint64>(1, held.seconds)))
                                           : l10n.projectorsWaitMinutes(int((held.seconds + 59) / 60));
    switch (held.scope) {
    case station::HoldScope::station: return l10n.projectorsHeldBack(wait);
    case station::HoldScope::address: return l10n.projectorsAddressHeldBack(wait);
    case station::HoldScope::unknown: break;
    }
    // Reached when the scope is unknown: the text gives the wait without saying what is held back.
    return l10n.projectorsHeldBackUnsaid(wait);
}

}  // namespace

// The order is discovered, then remembered, then linked, and the last two add only stations that
// are not covered yet.
std::vector<ProjectorStation> projectorStations(const std::vector<FoundStation>& discovered,
                                                const std::vector<KnownStation>& known,
                                                const std::vector<FoundStation>& linked) {
    std::vector<ProjectorStation> list;
    for (const FoundStation& station : discovered) list.push_back({.station = station});
    for (const KnownStation& record : known) {
        const bool seen = std::any_of(discovered.begin(), discovered.end(), [&](const FoundStation& s) {
            // Any one match is enough. A remembered station found again under the same name but on
            // a new host counts as seen and gets no second, offline entry.
            return s.id() == record.key() || s.host == record.host || s.name == record.name;
        });
        if (!seen)
            list.push_back({.station = {.name = record.name, .host = record.host, .port = record.port, .stationId = record.stationId},
                            .offline = true});
    }
    for (const FoundStation& station : linked) {
        // Compared with the whole merged list, so stations added from the records count too. What
        // is left is linked but was neither found nor remembered.
        const bool listed = std::any_of(list.begin(), list.end(),
                                        [&](const ProjectorStation& entry) { return entry.station.id() == station.id(); });
        if (!listed) list.push_back({.station = station});
    }
    return list;
}

std::vector<ProjectorTarget> projectorTargets(const AppLocalizations& l10n, const std::vector<DisplayInfo>& displays,
                                              const std::vector<ProjectorStation>& stations,
                                              const QSet<QString>& connectedKeys, const QSet<QString>& silentKeys) {
    // The separate window must stay first, since ProjectorRow falls back to index 0 when its value
    // is missing from the list.
    std::vector<ProjectorTarget> targets{{.value = QString(), .label = l10n.projectorsSeparateWindow()}};
    for (const DisplayInfo& display : displays) targets.push_back({.value = display.id, .label = display.toString()});
    for (const ProjectorStation& entry : stations) {
        const QString key = entry.station.id();
        QString label;
        // The first match wins, so a silent link has to be tested before a plain one. A silent key
        // without a link is labelled as available.
        if (entry.offline)
            label = l10n.projectorsStationOffline(entry.station.name);
        else if (connectedKeys.contains(key) && silentKeys.contains(key))
            label = l10n.projectorsStationNotAnswering(entry.station.name);
        else if (connectedKeys.contains(key))
            label = l10n.projectorsStationConnected(entry.station.name);
        else
            label = l10n.projectorsStationAvailable(entry.station.name);
        // The prefix marks the value as a station's, while displays carry their bare id in the
        // same field.
        targets.push_back({.value = netTargetPrefix + key, .label = label, .station = true});
    }
    return targets;
}

QString stationConnectError(const AppLocalizations& l10n, const QString& code) {
    if (code == station::errors::badCode) return l10n.projectorsWrongCode();
    // Held-back codes are parsed and not compared, because they carry a wait and a scope that go
    // into the text.
    if (const std::optional<station::HeldBack> held = station::heldBack(code)) return heldBackText(l10n, *held);
    if (code == station::errors::moved) return l10n.projectorsStationMoved();
    if (code == station::errors::badVersion) return l10n.projectorsBadVersion();
    if (code == station::errors::timeout || code == station::errors::closed) return l10n.projectorsNoResponse();
    // Codes matched by none of the checks keep this kind, so each code yields a message.
    FailureKind kind = FailureKind::Unexpected;
    if (code == station::errors::refused) kind = FailureKind::ConnectionRefused;
    else if (code == station::errors::unreachable) kind = FailureKind::HostUnreachable;
    else if (code == station::errors::kicked) kind = FailureKind::ConnectionEnded;
    else if (code == station::errors::badHello) kind = FailureKind::AnswerNotUnderstood;
    return l10n.netErrGeneric(l10n.failure(kind));
}

}  // namespace brivon
