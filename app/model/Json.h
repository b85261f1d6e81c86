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

enum class JsonStyle {
    // One line without spaces, as output states travel.
    compact,
    // Indented by two spaces, as project files are stored.
    indented,
};

// Reals in the shortest form that reads back as the same double, a whole real with ".0";
// integers without fraction or exponent.
QByteArray encodeJson(const Json& value, JsonStyle style = JsonStyle::compact);

// Raises JsonTypeError for text that is not one whole JSON value in UTF-8.
Json decodeJson(QByteArrayView text);

}  // namespace brivon
