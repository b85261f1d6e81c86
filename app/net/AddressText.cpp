/*
 * Writes a host address as text, reducing IPv4-mapped IPv6 addresses to plain IPv4 first.
 */
#include "AddressText.h"

namespace brivon {

QString addressText(const QHostAddress& address) {
    if (address.isNull()) return QStringLiteral("?");
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

}  // namespace brivon
