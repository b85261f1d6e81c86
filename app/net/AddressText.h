#pragma once

#include <QHostAddress>
#include <QString>

namespace brivon {

// A peer's address as stations compare and show it: IPv4 in dotted form (also when the socket
// saw it IPv4-mapped), "?" when the connection does not tell.
QString addressText(const QHostAddress& address);

}  // namespace brivon
