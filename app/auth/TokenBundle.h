#pragma once

#include "ApiUser.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace brivon {

// The product API's answer to a legacy session's refresh.
struct TokenBundle {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    ApiUser user;

    // "expiresIn" seconds from `now` (3600 when absent). Raises std::invalid_argument when a
    // token or the user is missing or of the wrong type.
    static TokenBundle fromJson(const QJsonObject& json, const QDateTime& now);
};

}  // namespace brivon
