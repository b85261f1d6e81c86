/*
 * Gives each status its lower-case name; disconnected shares the last return, which also covers a
 * value outside the enum.
 */
#include "ClientStatus.h"

namespace brivon {

QString clientStatusName(ClientStatus status) {
    switch (status) {
        case ClientStatus::connecting:
            return QStringLiteral("connecting");
        case ClientStatus::connected:
            return QStringLiteral("connected");
        case ClientStatus::disconnected:
            break;
    }
    return QStringLiteral("disconnected");
}

}  // namespace brivon
