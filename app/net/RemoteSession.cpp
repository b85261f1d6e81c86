/*
 * Defines the session's provider and builds the title: station Hall with project Gala gives "Hall
 * · Gala", without a project just "Hall".
 */
#include "RemoteSession.h"

namespace brivon {

const state::NotifierProvider<RemoteSessionNotifier> remoteSessionProvider{"remoteSession"};

std::optional<QString> remoteSessionTitle(const std::optional<RemoteSession>& session) {
    if (!session) return std::nullopt;
    if (session->projectName.isEmpty()) return session->stationName;
    return session->stationName + QStringLiteral(" · ") + session->projectName;
}

}  // namespace brivon
