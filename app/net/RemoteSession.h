#pragma once

#include "state/Notifier.h"

#include <QString>

#include <optional>

namespace brivon {

// A control's editing session on a station's project.
struct RemoteSession {
    QString stationName;
    // Empty when the station named none.
    QString projectName;

    bool operator==(const RemoteSession&) const = default;
};

// The open remote session, or none. Its writer is the station service.
class RemoteSessionNotifier : public state::Notifier<std::optional<RemoteSession>> {
public:
    void set(std::optional<RemoteSession> session) { setState(std::move(session)); }

protected:
    std::optional<RemoteSession> build(state::Ref&) override { return std::nullopt; }
};

extern const state::NotifierProvider<RemoteSessionNotifier> remoteSessionProvider;

// The editor's title during a session: "station · project" (the station alone without a project
// name); none without a session.
std::optional<QString> remoteSessionTitle(const std::optional<RemoteSession>& session);

}  // namespace brivon
