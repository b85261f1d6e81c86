#pragma once

#include "Duration.h"
#include "Json.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace brivon {

// Typed reading of one JSON object's keys, by name. A key that is absent or null counts as absent
// and takes the caller's default; a required key must be there. A present value of another JSON
// type, or a number its field cannot hold, raises JsonTypeError naming the record and the key.
class JsonFields {
public:
    // `what` names the record in messages ("camada", "clipe"); the value must be an object.
    JsonFields(const Json& value, const char* what);

    // The value, or nullptr when the key is absent or null.
    const Json* find(const char* key) const;
    bool has(const char* key) const { return find(key) != nullptr; }
    // The value of a required key, of any type.
    const Json& required(const char* key) const;

    QString string(const char* key) const;
    std::optional<QString> optionalString(const char* key) const;
    double number(const char* key) const;
    double numberOr(const char* key, double fallback) const;
    // Integers only: a real, even a whole one, is of another type.
    qint64 integer(const char* key) const;
    Duration milliseconds(const char* key) const;
    Duration millisecondsOr(const char* key, Duration fallback) const;
    std::optional<Duration> optionalMilliseconds(const char* key) const;
    bool booleanOr(const char* key, bool fallback) const;
    // A 32-bit ARGB colour; its low 32 bits when the integer is wider.
    quint32 colour(const char* key) const;
    quint32 colourOr(const char* key, quint32 fallback) const;
    // Any number, truncated toward zero and held within the int range.
    int truncatedOr(const char* key, int fallback) const;
    std::optional<qint64> optionalTruncated(const char* key) const;
    QPointF point(const char* key) const;
    const Json& list(const char* key) const;
    const Json* optionalList(const char* key) const;
    const Json* optionalObject(const char* key) const;

    const char* what() const { return what_; }

private:
    const Json& object_;
    const char* what_;
};

// The kind of a value for messages ("lista", "texto"): a fixed word, whatever the value holds.
QString jsonKindName(const Json& value);

// The same rules for values that are not under a key: list entries.
QString jsonString(const Json& value, const char* what);
double jsonNumber(const Json& value, const char* what);
qint64 jsonInteger(const Json& value, const char* what);
// Any number, truncated toward zero and held within the qint64 range.
qint64 jsonTruncated(const Json& value, const char* what);
// [x, y]: a list of at least two numbers; entries past the second are passed over.
QPointF jsonPoint(const Json& value, const char* what);
const Json& jsonList(const Json& value, const char* what);
// The longest time a document may hold, about 31 years: far beyond any timeline, and small enough
// that sums and differences of times never overflow the microsecond clock.
inline constexpr qint64 maxDocumentMs = 1'000'000'000'000;

// Whole milliseconds as a duration; beyond maxDocumentMs either way is out of range.
Duration millisecondsFrom(qint64 ms, const char* what);

}  // namespace brivon
