/*
 * Reads, copies and prints the variant that channel messages are made of. The scalar readers test
 * which alternative is held and give nullopt on a mismatch, while list, map and value fall back to
 * a reference to a shared empty object, so lookups can be chained without checking the type first.
 * Deep copying and debug printing both walk nested lists and maps by recursion.
 */
#include "uiengine/ChannelValue.h"

#include <QDebug>

namespace brivon::ui {

namespace {
// The fallbacks are returned by reference, so they need static storage: a local would be gone
// before the caller reads it.
const ChannelValue::List emptyList;
const ChannelValue::Map emptyMap;
const ChannelValue nullValue;
}  // namespace

std::optional<bool> ChannelValue::asBool() const {
    if (const auto* value = std::get_if<bool>(&data_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> ChannelValue::asInt() const {
    if (const auto* value = std::get_if<std::int64_t>(&data_)) return *value;
    return std::nullopt;
}

std::optional<double> ChannelValue::asDouble() const {
    if (const auto* value = std::get_if<double>(&data_)) return *value;
    // An integer widens, so a stored 3 reads as 3.0. asInt does not convert the other way: a
    // stored 3.0 gives nullopt there.
    if (const auto* value = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<QString> ChannelValue::asString() const {
    if (const auto* value = std::get_if<QString>(&data_)) return *value;
    return std::nullopt;
}

std::optional<QByteArray> ChannelValue::asBytes() const {
    if (const auto* value = std::get_if<QByteArray>(&data_)) return *value;
    return std::nullopt;
}

const ChannelValue::List& ChannelValue::list() const {
    const auto* value = std::get_if<List>(&data_);
    return value ? *value : emptyList;
}

const ChannelValue::Map& ChannelValue::map() const {
    const auto* value = std::get_if<Map>(&data_);
    return value ? *value : emptyMap;
}

// A missing key and a value that is not a map both give the shared null. So does a key stored with
// null; contains tells that case apart.
const ChannelValue& ChannelValue::value(const QString& key) const {
    const Map& entries = map();
    const auto found = entries.find(key);
    return found == entries.end() ? nullValue : found->second;
}

bool ChannelValue::contains(const QString& key) const {
    return map().contains(key);
}

// Plain copies of QString and QByteArray share one buffer until a write, so strings, bytes and map
// keys are rebuilt from their raw data, at each level of nesting. Null, booleans and numbers have
// no such buffer and are simply copied.
ChannelValue ChannelValue::detached() const {
    switch (type()) {
    case Type::string: {
        const auto& text = std::get<QString>(data_);
        return QString(text.constData(), text.size());
    }
    case Type::bytes: {
        const auto& bytes = std::get<QByteArray>(data_);
        return QByteArray(bytes.constData(), bytes.size());
    }
    case Type::list: {
        List copy;
        copy.reserve(list().size());
        for (const ChannelValue& item : list()) copy.push_back(item.detached());
        return copy;
    }
    case Type::map: {
        Map copy;
        for (const auto& [key, item] : map()) copy.emplace(QString(key.constData(), key.size()), item.detached());
        return copy;
    }
    default:
        return *this;
    }
}

QDebug operator<<(QDebug debug, const ChannelValue& value) {
    QDebugStateSaver saver(debug);
    debug.nospace();
    switch (value.type()) {
    case ChannelValue::Type::null:
        return debug << "null";
    case ChannelValue::Type::boolean:
        return debug << (*value.asBool() ? "true" : "false");
    case ChannelValue::Type::integer:
        return debug << *value.asInt();
    case ChannelValue::Type::real:
        // The suffix keeps reals apart from integers: 2.0 prints as 2d, the integer 2 as 2.
        return debug << *value.asDouble() << "d";
    case ChannelValue::Type::string:
        return debug << *value.asString();
    case ChannelValue::Type::bytes:
        return debug << "bytes(" << value.asBytes()->toHex() << ")";
    case ChannelValue::Type::list: {
        debug << "[";
        const char* separator = "";
        for (const ChannelValue& item : value.list()) debug << std::exchange(separator, ", ") << item;
        return debug << "]";
    }
    case ChannelValue::Type::map: {
        debug << "{";
        const char* separator = "";
        for (const auto& [key, item] : value.map()) debug << std::exchange(separator, ", ") << key << ": " << item;
        return debug << "}";
    }
    }
    return debug;
}

}  // namespace brivon::ui
