#pragma once

#include "model/Json.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace brivon {

// Lenient reading of one JSON object's keys for the host's scene records: a key that is absent,
// or whose value has another type, gives nothing and the caller's default applies. A number must
// be finite; an integer is a whole number within the signed 64-bit range; a colour is an integer
// of which the low 32 bits count. Reading never fails.
class NativeJson {
public:
    // Any value; one that is not an object has no keys.
    explicit NativeJson(const Json& value) : object_(value.is_object() ? &value : nullptr) {}

    const Json* find(const char* key) const;

    double number(const char* key, double fallback) const;
    std::optional<qint64> integer(const char* key) const;
    qint64 integer(const char* key, qint64 fallback) const { return integer(key).value_or(fallback); }
    quint32 colour(const char* key, quint32 fallback) const;
    bool boolean(const char* key, bool fallback) const;
    std::optional<QString> text(const char* key) const;
    QString text(const char* key, const QString& fallback) const { return text(key).value_or(fallback); }
    // The value when it is an object, else nullptr.
    const Json* object(const char* key) const;
    // The entries when every one of them is an object; empty for anything else.
    std::vector<const Json*> objects(const char* key) const;

    // The same rules for a bare value.
    static std::optional<double> numberOf(const Json& value);
    static std::optional<qint64> integerOf(const Json& value);
    // A list whose entries are all numbers.
    static std::optional<std::vector<double>> numbersOf(const Json& value);
    // A list whose entries are all lists of numbers.
    static std::optional<std::vector<std::vector<double>>> numberListsOf(const Json& value);
    // A list of at least two numbers, as (first, second).
    static std::optional<QPointF> pointOf(const Json& value);

private:
    const Json* object_;
};

}  // namespace brivon
