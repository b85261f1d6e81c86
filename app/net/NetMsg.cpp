/*
 * Builds and reads the JSON messages, objects whose type stands under "t". The readers give
 * nothing for a missing or wrongly typed field instead of throwing. Times travel twice, as whole
 * milliseconds and as microseconds, and playhead joins the two again.
 */
#include "NetMsg.h"

#include <cmath>
#include <cstdint>

namespace brivon {

QString NetMsg::encode(const QString& type, const Json& fields) {
    Json message = Json::object();
    // Set before the fields are copied, so a "t" among them would replace it.
    message["t"] = type.toStdString();
    if (fields.is_object())
        for (const auto& [key, value] : fields.items()) message[key] = value;
    return QString::fromUtf8(encodeJson(message));
}

std::optional<Json> NetMsg::decode(const QString& text) {
    try {
        Json value = decodeJson(text.toUtf8());
        if (value.is_object()) return value;
    } catch (const std::exception&) {
        // Not JSON: nothing decoded.
    }
    return std::nullopt;
}

Json NetMsg::stateFields(const QString& outputId, const QString& stateJson) {
    // The state goes as a string that holds JSON, not as a nested object.
    return Json{{"outputId", outputId.toStdString()}, {"state", stateJson.toStdString()}};
}

QString NetMsg::typeOf(const Json& message) {
    return text(message, "t").value_or(QString());
}

std::optional<QString> NetMsg::text(const Json& message, const char* key) {
    const auto it = message.find(key);
    if (it == message.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<double> NetMsg::number(const Json& message, const char* key) {
    const auto it = message.find(key);
    if (it == message.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<Duration> NetMsg::millis(const Json& message, const char* key) {
    // Far beyond any timeline; refused before it becomes an integer.
    constexpr double largestMillis = 1e12;
    const auto ms = number(message, key);
    if (!ms || !std::isfinite(*ms) || std::abs(*ms) > largestMillis) return std::nullopt;
    // Whole microseconds: a time sent with its fraction comes back as it was.
    return Duration(std::llround(*ms * 1000));
}

// 1234567 µs becomes time 1234 and timeMicros 1234567.
Json NetMsg::timeFields(Duration time) {
    return Json{{"time", time.count() / 1000}, {"timeMicros", time.count()}};
}

std::optional<NetMsg::Playhead> NetMsg::playhead(const Json& message) {
    const std::optional<Duration> time = millis(message, "time");
    if (!time) return std::nullopt;
    const bool whole = time->count() % 1000 == 0;
    constexpr double largestMicros = 1e15;
    const std::optional<double> micros = number(message, "timeMicros");
    // The range is checked before the cast below, since converting a double that does not fit an
    // integer is undefined.
    if (whole && micros && std::isfinite(*micros) && std::trunc(*micros) == *micros && std::abs(*micros) <= largestMicros) {
        const Duration exact(static_cast<std::int64_t>(*micros));
        // The microseconds count only if they cut down to the same millisecond: 1234567 gives
        // 1234000 and matches time 1234, while 1235000 does not. Division cuts toward zero here
        // and in timeFields, so negative times match too.
        if (exact.count() / 1000 * 1000 == time->count()) return Playhead{exact, true};
    }
    // A fraction in "time" is precise by itself: 1234.5 gives 1234500 µs and true, a plain 1234
    // gives false.
    return Playhead{*time, !whole};
}

}  // namespace brivon
