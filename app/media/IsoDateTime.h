#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace brivon {

// Local time without a zone: "2024-03-05T10:20:30.123".
inline QString isoLocalText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// An ISO-8601 date-time; a text with a zone designator names that instant. Read back as local
// time. Fractions finer than milliseconds are rounded.
inline std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time.toLocalTime();
}

}  // namespace brivon
