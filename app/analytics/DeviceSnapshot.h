#pragma once

#include <QFuture>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace brivon {

// The description of this machine that the app's statistics attach to their sessions: platform,
// processors and time zone; the interface language; the first screen's size in pixels and its
// pixel ratio; the package's version, build and install source; the system's version, the maker
// and model from DMI and the memory. A group whose source cannot be read is left out.
QFuture<QVariantMap> deviceSnapshot(const QString& languageCode);

// "UTC-03:00" for an offset of minus three hours.
QString utcOffsetText(int offsetSeconds);

// The first line of a file of /sys/class/dmi/id, or none when it cannot be read or is empty.
std::optional<QString> dmiValue(const QString& name);

}  // namespace brivon
