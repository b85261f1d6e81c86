/*
 * Reads typed values out of decoded JSON and throws JsonTypeError, naming the place, when a value
 * does not fit. The free functions each check one value; JsonFields looks up a key in an object
 * and hands what it finds to them, with the path "what.key" for the message. Every lookup goes
 * through find, which decides what counts as absent. Fallbacks and empty optionals cover only
 * absence: a value that is present but of the wrong type still throws.
 */
#include "JsonFields.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivon {

namespace {

// Being noreturn, it lets a function such as colourOf end with this call and no return value.
[[noreturn]] void wrongType(const char* what, const char* expected, const Json& value) {
    throw JsonTypeError(QStringLiteral("[model] %1: esperado %2, veio %3")
                            .arg(QString::fromUtf8(what), QString::fromUtf8(expected), jsonKindName(value)));
}

[[noreturn]] void outOfRange(const char* what, const QString& value) {
    throw JsonTypeError(QStringLiteral("[model] %1: valor fora do intervalo: %2").arg(QString::fromUtf8(what), value));
}

// "camada.opacity", built only when a message needs it.
std::string keyPath(const char* what, const char* key) {
    return std::string(what) + '.' + key;
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2, then holds the result within
// T. The value must not be NaN, which the clamp would let through to the cast; jsonTruncated
// ensures this by reading through jsonNumber.
template <class T>
T saturated(double value) {
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    // The largest double below 2^63 (or 2^31), so the conversion stays defined.
    const double high = std::nextafter(static_cast<double>(std::numeric_limits<T>::max()) + 1.0, 0.0);
    return static_cast<T>(std::clamp(std::trunc(value), low, high));
}

}  // namespace

QString jsonKindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("booleano");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("inteiro");
    case Json::value_t::number_float: return QStringLiteral("real");
    case Json::value_t::string: return QStringLiteral("texto");
    case Json::value_t::array: return QStringLiteral("lista");
    case Json::value_t::object: return QStringLiteral("objeto");
    default: return QStringLiteral("outro");
    }
}

QString jsonString(const Json& value, const char* what) {
    if (!value.is_string()) wrongType(what, "texto", value);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// Integers are accepted too, so 1 and 1.0 read the same; beyond 2^53 an integer may be rounded to
// the nearest double.
double jsonNumber(const Json& value, const char* what) {
    if (!value.is_number()) wrongType(what, "número", value);
    const double number = value.get<double>();
    if (!std::isfinite(number)) outOfRange(what, QString::number(number));
    return number;
}

qint64 jsonInteger(const Json& value, const char* what) {
    // Unsigned comes first because is_number_integer is true for both kinds. Without the limit,
    // 9223372036854775808 would turn negative in the cast.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            outOfRange(what, QString::number(number));
        return static_cast<qint64>(number);
    }
    // A real is refused even when it is whole: 2.0 does not pass as 2.
    if (!value.is_number_integer()) wrongType(what, "inteiro", value);
    return value.get<std::int64_t>();
}

// The lenient counterpart of jsonInteger: reals lose their fraction and numbers too large for
// qint64 stop at its limit. What is not a number, or not finite, still throws.
qint64 jsonTruncated(const Json& value, const char* what) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                       : static_cast<qint64>(number);
    }
    return saturated<qint64>(jsonNumber(value, what));
}

QPointF jsonPoint(const Json& value, const char* what) {
    if (!value.is_array()) wrongType(what, "ponto [x, y]", value);
    // Values after the second are ignored: [1, 2, 3] reads as (1, 2), while [1] is refused.
    if (value.size() < 2) outOfRange(what, QStringLiteral("ponto com %1 valores").arg(value.size()));
    return {jsonNumber(value[0], what), jsonNumber(value[1], what)};
}

// Hands back the very value it was given, so the result is valid only as long as that value lives.
const Json& jsonList(const Json& value, const char* what) {
    if (!value.is_array()) wrongType(what, "lista", value);
    return value;
}

Duration millisecondsFrom(qint64 ms, const char* what) {
    // Tested before the conversion, which multiplies by 1000 to reach microseconds and could
    // overflow for a large count. Both limits are themselves allowed; 1500 ms becomes 1500000 µs.
    if (ms > maxDocumentMs || ms < -maxDocumentMs) outOfRange(what, QString::number(ms));
    return std::chrono::milliseconds(ms);
}

// Refusing anything but an object here lets the methods look up keys without testing again.
JsonFields::JsonFields(const Json& value, const char* what) : object_(value), what_(what) {
    if (!value.is_object()) wrongType(what, "objeto", value);
}

// A null value counts as absent: "opacity": null takes the fallback in numberOr and raises the
// missing-key error in required. The pointer leads into the JSON object and must not outlive it.
const Json* JsonFields::find(const char* key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json& JsonFields::required(const char* key) const {
    const Json* value = find(key);
    if (!value)
        throw JsonTypeError(QStringLiteral("[model] %1: chave obrigatória ausente").arg(QString::fromStdString(keyPath(what_, key))));
    return *value;
}

// The temporary path lives until the whole call has ended, so its c_str() stays valid inside
// jsonString; the other readers rely on the same rule.
QString JsonFields::string(const char* key) const {
    return jsonString(required(key), keyPath(what_, key).c_str());
}

std::optional<QString> JsonFields::optionalString(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    return jsonString(*value, keyPath(what_, key).c_str());
}

double JsonFields::number(const char* key) const {
    return jsonNumber(required(key), keyPath(what_, key).c_str());
}

// The fallback is returned as given, without the finite test that a stored number must pass.
double JsonFields::numberOr(const char* key, double fallback) const {
    const Json* value = find(key);
    return value ? jsonNumber(*value, keyPath(what_, key).c_str()) : fallback;
}

qint64 JsonFields::integer(const char* key) const {
    return jsonInteger(required(key), keyPath(what_, key).c_str());
}

Duration JsonFields::milliseconds(const char* key) const {
    // Kept in a variable because two calls use its text, the type check and the range check.
    const std::string path = keyPath(what_, key);
    return millisecondsFrom(jsonInteger(required(key), path.c_str()), path.c_str());
}

Duration JsonFields::millisecondsOr(const char* key, Duration fallback) const {
    return optionalMilliseconds(key).value_or(fallback);
}

std::optional<Duration> JsonFields::optionalMilliseconds(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    const std::string path = keyPath(what_, key);
    return millisecondsFrom(jsonInteger(*value, path.c_str()), path.c_str());
}

bool JsonFields::booleanOr(const char* key, bool fallback) const {
    const Json* value = find(key);
    if (!value) return fallback;
    // Numbers are not taken for booleans: 0 and 1 throw.
    if (!value->is_boolean()) wrongType(keyPath(what_, key).c_str(), "booleano", *value);
    return value->get<bool>();
}

namespace {

// Keeps the low 32 bits, so a colour stored as a signed number reads the same as its unsigned
// form: -1 gives 0xFFFFFFFF and -16777216 gives 0xFF000000. Higher bits are dropped without an
// error, but a real is refused.
quint32 colourOf(const Json& value, const char* what) {
    if (value.is_number_unsigned()) return static_cast<quint32>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<quint32>(static_cast<std::uint64_t>(value.get<std::int64_t>()));
    wrongType(what, "inteiro", value);
}

}  // namespace

quint32 JsonFields::colour(const char* key) const {
    return colourOf(required(key), keyPath(what_, key).c_str());
}

quint32 JsonFields::colourOr(const char* key, quint32 fallback) const {
    const Json* value = find(key);
    return value ? colourOf(*value, keyPath(what_, key).c_str()) : fallback;
}

int JsonFields::truncatedOr(const char* key, int fallback) const {
    const Json* value = find(key);
    if (!value) return fallback;
    const qint64 number = jsonTruncated(*value, keyPath(what_, key).c_str());
    // The second clamp narrows from 64 bits to int: 3000000000 becomes 2147483647, where a bare
    // cast would give a negative number.
    return static_cast<int>(std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<qint64> JsonFields::optionalTruncated(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    return jsonTruncated(*value, keyPath(what_, key).c_str());
}

QPointF JsonFields::point(const char* key) const {
    return jsonPoint(required(key), keyPath(what_, key).c_str());
}

const Json& JsonFields::list(const char* key) const {
    return jsonList(required(key), keyPath(what_, key).c_str());
}

// Null means the key is absent or null; an empty list still gives a pointer, so callers can tell
// the two apart.
const Json* JsonFields::optionalList(const char* key) const {
    const Json* value = find(key);
    return value ? &jsonList(*value, keyPath(what_, key).c_str()) : nullptr;
}

const Json* JsonFields::optionalObject(const char* key) const {
    const Json* value = find(key);
    // The null test comes first, since an absent key is allowed and only a present value of
    // another type throws.
    if (value && !value->is_object()) wrongType(keyPath(what_, key).c_str(), "objeto", *value);
    return value;
}

}  // namespace brivon
