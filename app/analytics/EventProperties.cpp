/*
 * Converts event properties to JSON one entry at a time: storedValue picks the JSON form by the
 * variant's type, and an entry for which it returns nothing is skipped without failing the event.
 */
#include "EventProperties.h"

#include <QMetaEnum>
#include <QMetaType>

#include <optional>

namespace brivon {

namespace {

std::optional<QJsonValue> storedValue(const QVariant& value) {
    const QMetaType type = value.metaType();
    if (type.flags().testFlag(QMetaType::IsEnumeration)) {
        if (const QMetaObject* owner = type.metaObject()) {
            QByteArray name = type.name();
            // Drops the scope, so "brivon::ShapeKind" becomes "ShapeKind"; without a colon,
            // lastIndexOf gives -1 and the whole name stays.
            name = name.mid(name.lastIndexOf(':') + 1);
            for (int i = 0; i < owner->enumeratorCount(); ++i) {
                const QMetaEnum enumeration = owner->enumerator(i);
                if (name != enumeration.enumName() && name != enumeration.name()) continue;
                // A number that matches no key yields no value, so the entry is left out.
                if (const char* key = enumeration.valueToKey(value.toInt())) return QString::fromLatin1(key);
            }
        }
        return std::nullopt;
    }
    switch (type.id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

}  // namespace

QJsonObject eventProperties(const QVariantMap& properties, int limit) {
    QJsonObject stored;
    int looked = 0;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // The limit counts entries looked at, not stored, and QVariantMap iterates in key order.
        // With a limit of 2 and an unsupported first value, only the second entry is stored. A
        // negative limit never stops the loop.
        if (limit >= 0 && looked++ >= limit) break;
        if (const auto value = storedValue(it.value())) stored.insert(it.key(), *value);
    }
    return stored;
}

}  // namespace brivon
