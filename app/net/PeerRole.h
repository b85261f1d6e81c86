#pragma once

#include <QString>

namespace brivon {

// The role in which a peer pairs with a station. `master` is a desk (shown to users as "Desk").
enum class PeerRole { control, camera, master };

QString peerRoleName(PeerRole role);
// The role of that name; a missing or unrecognised name gives `control`.
PeerRole parsePeerRole(const QString& name);

}  // namespace brivon
