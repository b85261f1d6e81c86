/*
 * Converts an inbox item between the JSON of the server and InboxItem. Reading is strict about the
 * id and the dates, which throw, and lenient about the rest, which falls back to empty, none or
 * false. Writing gives JSON that fromJson reads back to the same texts, which lets the inbox cache
 * use one format for both ways.
 */
#include "InboxItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <stdexcept>

namespace brivon {

namespace {

// Missing and null both become none, while an empty string stays a present, empty text. A number
// is turned into text, so 5 gives "5".
std::optional<QString> optionalText(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value.toVariant().toString();
}

// Objects and arrays become compact JSON and null becomes "null", so a nested {"b": 1} is kept as
// the text {"b":1}. Strings come back unchanged, so data that went through toJson is not altered
// by a second reading.
QString textForm(const QJsonValue& value) {
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull()) return QStringLiteral("null");
    return value.toVariant().toString();
}

QJsonValue optionalJson(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}  // namespace

// A value that is not a string, such as a numeric timestamp, is left as an invalid QDateTime and
// so takes the same throw as unreadable text.
QDateTime isoTime(const QJsonValue& value, const char* what) {
    const QDateTime time = value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODateWithMs) : QDateTime();
    if (!time.isValid()) throw std::runtime_error(std::string("[notifications] data ilegível em ") + what);
    return time;
}

std::optional<QString> InboxItem::dataValue(const QString& key) const {
    for (const auto& [name, value] : data)
        if (name == key) return value;
    return std::nullopt;
}

InboxItem InboxItem::fromJson(const QJsonObject& json) {
    const QJsonValue id = json.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull()) throw std::runtime_error("[notifications] item sem id");
    InboxItem item;
    // A numeric id is accepted too: 42 becomes "42", the form in which ids are compared later.
    item.id = textForm(id);
    item.category = optionalText(json.value(QStringLiteral("category"))).value_or(QString());
    item.title = optionalText(json.value(QStringLiteral("title"))).value_or(QString());
    item.body = optionalText(json.value(QStringLiteral("body")));
    const QJsonObject data = json.value(QStringLiteral("data")).toObject();
    for (auto it = data.begin(); it != data.end(); ++it) item.data.emplace_back(it.key(), textForm(it.value()));
    item.action = optionalText(json.value(QStringLiteral("action")));
    item.linkUrl = optionalText(json.value(QStringLiteral("linkUrl")));
    item.imageUrl = optionalText(json.value(QStringLiteral("imageUrl")));
    // Only a JSON true counts; a missing key, 1 or "true" gives false.
    item.html = json.value(QStringLiteral("html")) == QJsonValue(true);
    item.popup = json.value(QStringLiteral("popup")) == QJsonValue(true);
    item.createdAt = isoTime(json.value(QStringLiteral("createdAt")), "createdAt");
    const QJsonValue read = json.value(QStringLiteral("readAt"));
    if (!read.isUndefined() && !read.isNull()) item.readAt = isoTime(read, "readAt");
    return item;
}

QJsonObject InboxItem::toJson() const {
    QJsonObject dataJson;
    for (const auto& [key, value] : data) dataJson.insert(key, value);
    // Times are normalised to UTC with milliseconds: 12:00:00+02:00 is written as 10:00:00.000Z.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("category"), category},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), optionalJson(body)},
            {QStringLiteral("data"), dataJson},
            {QStringLiteral("action"), optionalJson(action)},
            {QStringLiteral("linkUrl"), optionalJson(linkUrl)},
            {QStringLiteral("imageUrl"), optionalJson(imageUrl)},
            {QStringLiteral("html"), html},
            {QStringLiteral("popup"), popup},
            {QStringLiteral("createdAt"), createdAt.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("readAt"), readAt ? QJsonValue(readAt->toUTC().toString(Qt::ISODateWithMs))
                                              : QJsonValue(QJsonValue::Null)}};
}

}  // namespace brivon
