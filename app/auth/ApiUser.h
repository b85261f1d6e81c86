#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace brivon {

// The signed-in user's profile as the product API gives it.
struct ApiUser {
    QString id;
    QString email;
    QString name;
    bool emailVerified = false;
    QString locale = QStringLiteral("pt");
    QStringList providers;
    bool admin = false;
    bool marketing = true;

    // Raises std::invalid_argument when "id" or "email" is missing or a value has the wrong type.
    static ApiUser fromJson(const QJsonObject& json);
    // Keys in the order id, email, name, emailVerified, locale, providers, admin, marketing.
    QByteArray toJsonText() const;

    bool operator==(const ApiUser&) const = default;
};

}  // namespace brivon
