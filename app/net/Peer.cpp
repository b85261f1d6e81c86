/*
 * Builds the base URL of a peer's asset server.
 */
#include "Peer.h"

namespace brivon {

std::optional<QString> Peer::assetsBase() const {
    if (!assetsPort) return std::nullopt;
    return QStringLiteral("http://%1:%2").arg(address).arg(*assetsPort);
}

}  // namespace brivon
