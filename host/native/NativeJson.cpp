/*
 * Gives typed access to parsed JSON without throwing on a value of the wrong kind. The keyed
 * readers go through find and then hand the value to a type check or to the static converters,
 * which also serve values that have no key. A mismatch becomes the fallback, an empty optional, a
 * null pointer or an empty list.
 */
#include "NativeJson.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace brivon {

const Json* NativeJson::find(const char* key) const {
    if (!object_) return nullptr;
    const auto found = object_->find(key);
    // The pointer leads into the JSON object itself, so it is good only while that object lives
    // unchanged.
    return found == object_->end() ? nullptr : &*found;
}

double NativeJson::number(const char* key, double fallback) const {
    const Json* value = find(key);
    return value ? numberOf(*value).value_or(fallback) : fallback;
}

std::optional<qint64> NativeJson::integer(const char* key) const {
    const Json* value = find(key);
    return value ? integerOf(*value) : std::nullopt;
}

quint32 NativeJson::colour(const char* key, quint32 fallback) const {
    const std::optional<qint64> value = integer(key);
    // Two's complement keeps the low bits of a negative number too.
    return value ? static_cast<quint32>(static_cast<std::uint64_t>(*value) & 0xFFFFFFFFu) : fallback;
}

bool NativeJson::boolean(const char* key, bool fallback) const {
    const Json* value = find(key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<QString> NativeJson::text(const char* key) const {
    const Json* value = find(key);
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

const Json* NativeJson::object(const char* key) const {
    const Json* value = find(key);
    return value && value->is_object() ? value : nullptr;
}

std::vector<const Json*> NativeJson::objects(const char* key) const {
    const Json* value = find(key);
    if (!value || !value->is_array()) return {};
    std::vector<const Json*> entries;
    entries.reserve(value->size());
    for (const Json& entry : *value) {
        // One entry that is not an object voids the whole list, so callers cannot tell that from
        // an empty or missing array.
        if (!entry.is_object()) return {};
        entries.push_back(&entry);
    }
    return entries;
}

std::optional<double> NativeJson::numberOf(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<qint64> NativeJson::integerOf(const Json& value) {
    // Unsigned values must be tested first, because is_number_integer is true for them too and
    // would skip the range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (!value.is_number_float()) return std::nullopt;
    const double number = value.get<double>();
    // -2^63 is representable, 2^63 is not.
    constexpr double limit = 9223372036854775808.0;
    // Whole floats pass, so 3.0 gives 3 while 3.5 is refused. The range test must precede the
    // cast, which is undefined for values that do not fit.
    if (!std::isfinite(number) || number != std::trunc(number) || number < -limit || number >= limit) return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<std::vector<double>> NativeJson::numbersOf(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<double> numbers;
    numbers.reserve(value.size());
    for (const Json& entry : value) {
        const std::optional<double> number = numberOf(entry);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

std::optional<std::vector<std::vector<double>>> NativeJson::numberListsOf(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::vector<double>> lists;
    lists.reserve(value.size());
    for (const Json& entry : value) {
        std::optional<std::vector<double>> numbers = numbersOf(entry);
        if (!numbers) return std::nullopt;
        lists.push_back(std::move(*numbers));
    }
    return lists;
}

std::optional<QPointF> NativeJson::pointOf(const Json& value) {
    const std::optional<std::vector<double>> numbers = numbersOf(value);
    // Numbers after the second are ignored but must still be numbers: [1, 2, 3] gives (1, 2), [1,
    // 2, "x"] gives nothing.
    if (!numbers || numbers->size() < 2) return std::nullopt;
    return QPointF((*numbers)[0], (*numbers)[1]);
}

}  // namespace brivon
