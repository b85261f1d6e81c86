/*
 * Converts roles to names and back, with the spelling kept in peerRoleName() alone.
 */
#include "PeerRole.h"

namespace brivon {

QString peerRoleName(PeerRole role) {
    switch (role) {
        case PeerRole::camera:
            return QStringLiteral("camera");
        case PeerRole::master:
            return QStringLiteral("master");
        case PeerRole::control:
            break;
    }
    return QStringLiteral("control");
}

PeerRole parsePeerRole(const QString& name) {
    // A new role must join this list too, or its name is read as `control`.
    for (PeerRole role : {PeerRole::control, PeerRole::camera, PeerRole::master})
        if (peerRoleName(role) == name) return role;
    return PeerRole::control;
}

}  // namespace brivon
