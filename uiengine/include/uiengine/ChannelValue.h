#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

class QDebug;

namespace brivon::ui {

// The one kind of value that crosses a channel: null, bool, 64-bit integer, double, text, bytes,
// list or map with text keys. A plain value: copies never share changes, and a channel hands the
// receiver a copy that owns all its data (see detached).
class ChannelValue {
public:
    using List = std::vector<ChannelValue>;
    using Map = std::map<QString, ChannelValue>;
    enum class Type { null, boolean, integer, real, string, bytes, list, map };

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) {}
    ChannelValue(bool value) : data_(value) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    ChannelValue(I value) : data_(static_cast<std::int64_t>(value)) {}
    template <std::floating_point F>
    ChannelValue(F value) : data_(static_cast<double>(value)) {}
    ChannelValue(QString value) : data_(std::move(value)) {}
    ChannelValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    ChannelValue(QByteArray value) : data_(std::move(value)) {}
    ChannelValue(List value) : data_(std::move(value)) {}
    ChannelValue(Map value) : data_(std::move(value)) {}
    // Any other pointer would silently become a bool.
    ChannelValue(const void*) = delete;

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isInt() const { return type() == Type::integer; }
    bool isDouble() const { return type() == Type::real; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return type() == Type::string; }
    bool isBytes() const { return type() == Type::bytes; }
    bool isList() const { return type() == Type::list; }
    bool isMap() const { return type() == Type::map; }

    // A value of another type counts as absent.
    std::optional<bool> asBool() const;
    std::optional<std::int64_t> asInt() const;
    // Integers too: a number is a number on the wire.
    std::optional<double> asDouble() const;
    std::optional<QString> asString() const;
    std::optional<QByteArray> asBytes() const;
    // Empty when the value is not a list or map.
    const List& list() const;
    const Map& map() const;
    // The entry of a map; null when absent or when this is not a map.
    const ChannelValue& value(const QString& key) const;
    bool contains(const QString& key) const;

    // An equal value whose texts and bytes own fresh storage, so that nothing the sender does
    // to its buffers (even ones wrapped with fromRawData) reaches the receiver.
    ChannelValue detached() const;

    // Types must match: the integer 1 is not the double 1.0. Map order plays no part.
    bool operator==(const ChannelValue& other) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, List, Map> data_;
};

QDebug operator<<(QDebug debug, const ChannelValue& value);

}  // namespace brivon::ui
