#pragma once

#include <QString>

#include <optional>

namespace brivon::station {

// A hello the station refused without checking its code (a pause, the day's budget spent, the
// address locked out or waiting): the "error" message keeps "BAD_CODE" for older desks and adds
// this field, the whole seconds until such hellos are checked again, which older desks ignore.
inline constexpr const char* heldBackField = "heldBack";
// Beside it, whom the hold is for: this address after its wrong codes, or every new address.
inline constexpr const char* heldBackScopeField = "heldBackScope";

enum class HoldScope {
    // An older station, which does not say.
    unknown,
    // The address's own lock-out or wait after its wrong codes.
    address,
    // A pause or the spent day's budget: the station takes no new devices, whoever asks.
    station,
};

// The scope's name in "heldBackScope"; an empty one for `unknown`, which is never sent.
QString holdScopeName(HoldScope scope);
HoldScope holdScopeByName(const QString& name);

struct HeldBack {
    qint64 seconds = 0;
    HoldScope scope = HoldScope::unknown;
};

// A desk's error code for such a refusal: "HELD_BACK:", the seconds and, when known, ":" and the
// scope's name.
QString heldBackError(qint64 seconds, HoldScope scope = HoldScope::unknown);
// What a held-back error code says; none for any other code.
std::optional<HeldBack> heldBack(const QString& error);
inline std::optional<qint64> heldBackSeconds(const QString& error) {
    if (const std::optional<HeldBack> held = heldBack(error)) return held->seconds;
    return std::nullopt;
}

}  // namespace brivon::station
