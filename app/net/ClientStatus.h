#pragma once

#include <QString>

namespace brivon {

// Where a station client stands with its station.
enum class ClientStatus { disconnected, connecting, connected };

QString clientStatusName(ClientStatus status);

}  // namespace brivon
