/*
 * Reads the payload of a JSON web token by decoding its second dot-separated part.
 */
#include "JwtClaims.h"

#include <QJsonDocument>

namespace brivon {

QJsonObject jwtClaims(const std::optional<QString>& token) {
    if (!token) return {};
    const QStringList parts = token->split(u'.');
    // Two parts are enough: "a.b" and "a.b.c" both yield "b", as the signature part is not looked
    // at.
    if (parts.size() < 2) return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    return document.object();
}

}  // namespace brivon
