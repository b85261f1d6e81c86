#pragma once

#include <QString>

#include <optional>

namespace brivon::station {

// A hello the station refused without checking its code (a pause, the day's budget spent, the
// address locked out or waiting): the "error" message keeps "BAD_CODE" for older desks and adds
// this field, the whole seconds until such hellos are checked again, which older desks ignore.
inline constexpr const char* heldBackField = "heldBack";

// A desk's error code for such a refusal: "HELD_BACK:" and the seconds.
QString heldBackError(qint64 seconds);
// The seconds of a held-back error code; none for any other code.
std::optional<qint64> heldBackSeconds(const QString& error);

}  // namespace brivon::station
