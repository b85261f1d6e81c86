#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace brivon {

// Local time without a zone: "2024-03-05T10:20:30.123".
QString isoLocalText(const QDateTime& time);

// An ISO-8601 date-time; a text with a zone designator names that instant. Read back as local
// time. Fractions finer than milliseconds are rounded. A local reading the clock skipped (the hour
// a move to daylight-saving time leaves out) names the moment it names with the offset in force
// just before the jump: the same reading shifted forward by the jump.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

}  // namespace brivon
