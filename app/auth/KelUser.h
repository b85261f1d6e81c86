#pragma once

#include "KelTokens.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivon {

// The signed-in user as the tokens describe them: a claim is looked up in the ID token first and
// in the access token when the ID token lacks it.
class KelUser {
public:
    KelUser(QJsonObject idTokenClaims, QJsonObject accessTokenClaims)
        : idClaims_(std::move(idTokenClaims)), accessClaims_(std::move(accessTokenClaims)) {}
    static KelUser of(const KelTokens& tokens);

    QJsonValue claim(const QString& name) const;
    // "sub"; empty when absent.
    QString id() const;
    std::optional<QString> email() const;
    bool emailVerified() const;
    std::optional<QString> name() const;
    std::optional<QString> locale() const;
    // "KelUser(<id>, <email>)".
    QString toString() const;

    bool operator==(const KelUser&) const = default;

private:
    std::optional<QString> text(const QString& name) const;

    QJsonObject idClaims_;
    QJsonObject accessClaims_;
};

}  // namespace brivon
