#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace brivon {

// One notification of the user's inbox, as the server sends it. Unread while readAt is none.
struct InboxItem {
    QString id;
    QString category;
    QString title;
    std::optional<QString> body;
    // Every key and value in its text form.
    std::vector<std::pair<QString, QString>> data;
    std::optional<QString> action;
    std::optional<QString> linkUrl;
    std::optional<QString> imageUrl;
    bool html = false;
    bool popup = false;
    QDateTime createdAt;
    std::optional<QDateTime> readAt;

    bool isUnread() const { return !readAt.has_value(); }
    std::optional<QString> dataValue(const QString& key) const;

    // Throws std::runtime_error without "id" or "createdAt", or with a date that is not ISO-8601.
    static InboxItem fromJson(const QJsonObject& json);
    // All twelve keys, dates in UTC, "readAt" null while unread.
    QJsonObject toJson() const;
};

// An ISO-8601 text read as a time; throws std::runtime_error naming `what` otherwise.
QDateTime isoTime(const QJsonValue& value, const char* what);

}  // namespace brivon
