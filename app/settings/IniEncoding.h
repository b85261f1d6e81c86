#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace brivon {

// The text of an INI file as QSettings (IniFormat) writes it and reads it back: a key's first
// "/"-segment is its section ("[General]" for keys without one), keys are escaped ("/" as "\",
// other characters outside [A-Za-z0-9_.-] as "%XX" or "%UXXXX"), texts in UTF-8 with C escapes
// and quoted when they hold ",", ";" or "=" or start or end with a space, other types as "@..."
// forms ("@ByteArray(...)", "@Variant(...)" of a QDataStream).
QByteArray encodeIni(const QMap<QString, QVariant>& values);

}  // namespace brivon
