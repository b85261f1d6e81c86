#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace brivon {

// A decoded JSON value whose objects keep their keys in insertion order, so a record written
// twice gives the same text.
using Json = nlohmann::ordered_json;

// A value of another JSON type than its key takes, a required key that is absent or null, or a
// number out of the range its field can hold.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A value to be written that holds NaN or an infinity, which JSON has no number for.
class NonFiniteNumberError : public std::runtime_error {
public:
    explicit NonFiniteNumberError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum class JsonStyle {
    // One line without spaces, as output states travel.
    compact,
    // Indented by two spaces, as project files are stored.
    indented,
};

enum class NonFinite {
    // NonFiniteNumberError: documents and states, which must read back as they were.
    refuse,
    // null: cache keys, which are compared and never read.
    asNull,
};

// Lists and objects nested deeper than this are refused by decodeJson. Copying, writing and
// reading a value recurse once per level, so this keeps them far from the stack's end.
inline constexpr int maxJsonDepth = 256;

// Reals in the shortest form that reads back as the same double, a whole real with ".0";
// integers without fraction or exponent.
QByteArray encodeJson(const Json& value, JsonStyle style = JsonStyle::compact, NonFinite nonFinite = NonFinite::refuse);

// Raises JsonTypeError for text that is not one whole JSON value in UTF-8, or that nests lists
// and objects deeper than maxJsonDepth.
Json decodeJson(QByteArrayView text);

}  // namespace brivon
