#pragma once

#include "state/Provider.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace brivon {

// What the platform sign-in needs to know of the app.
struct KelAuthConfig {
    static inline const QString redirectScheme = QStringLiteral("app.brivon.brivon");

    // The identity service; empty when there is none.
    QUrl issuer;
    QString clientId = QStringLiteral("brivon-app");
    QUrl redirectUri{QStringLiteral("app.brivon.brivon://oauth/callback")};
    QUrl postLogoutRedirectUri{QStringLiteral("app.brivon.brivon://oauth/logout")};
    QStringList scopes{QStringLiteral("openid"), QStringLiteral("profile"), QStringLiteral("email"),
                       QStringLiteral("phone")};

    bool hasIssuer() const { return !issuer.isEmpty(); }
    // The issuer's host with a leading "auth" made "platform", path "/", no query.
    QUrl accountBase() const;
};

// The app's configuration, its issuer from the service addresses.
extern const state::Provider<KelAuthConfig> kelAuthConfigProvider;

}  // namespace brivon
