#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivon {

// The claims of a JSON web token's payload, unverified; empty when there is no token or its
// payload is not base64url-encoded JSON of an object.
QJsonObject jwtClaims(const std::optional<QString>& token);

}  // namespace brivon
