#pragma once

#include <QJsonObject>
#include <QVariantMap>

namespace brivon {

// The properties of a usage event as they are stored: texts, numbers and booleans unchanged, an
// enumeration value as its name, anything else left out. With a limit, only the first `limit`
// entries are looked at.
QJsonObject eventProperties(const QVariantMap& properties, int limit = -1);

}  // namespace brivon
