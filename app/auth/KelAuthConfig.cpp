/*
 * Builds the sign-in configuration from the service addresses and derives the account site's base
 * address from the issuer.
 */
#include "KelAuthConfig.h"

#include "settings/ServiceAddresses.h"

namespace brivon {

const state::Provider<KelAuthConfig> kelAuthConfigProvider{"kelAuthConfig", [](state::Ref& ref) {
    return KelAuthConfig{.issuer = ref.read(serviceAddressesProvider).kelIssuer};
}};

QUrl KelAuthConfig::accountBase() const {
    QUrl base = issuer;
    QString host = base.host();
    // "auth.example" becomes "platform.example"; a host without the prefix is kept.
    if (host.startsWith(QLatin1String("auth"))) host = QStringLiteral("platform") + host.mid(4);
    base.setHost(host);
    base.setPath(QStringLiteral("/"));
    base.setQuery(QString());
    base.setFragment(QString());
    return base;
}

}  // namespace brivon
