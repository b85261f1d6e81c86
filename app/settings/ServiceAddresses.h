#pragma once

#include "state/Provider.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace brivon {

// Where the maker's services are: built in (build options) unless a preference names another.
// An address that is not https (plain http is allowed to loopback hosts only) is left out.
struct ServiceAddresses {
    static inline const QString kelIssuerKey = QStringLiteral("kelIssuer");
    static inline const QString apiBaseUrlKey = QStringLiteral("apiBaseUrl");
    static inline const QString linkHostsKey = QStringLiteral("linkHosts");
    static inline const QString libraryBaseUrlKey = QStringLiteral("libraryBaseUrl");

    // The identity service; empty when there is none to sign in to.
    QUrl kelIssuer;
    // The product API; empty when there is none.
    QUrl apiBaseUrl;
    // The product's web hosts, lower-cased, whose links open inside the app.
    QStringList linkHosts;
    // The content-download bucket (its catalogue lives under "/library"); empty when there is none.
    QUrl libraryBaseUrl;
    // The product's web site, the maker's name, site and contact address: built in only.
    QUrl webSite;
    QString makerName;
    QUrl makerSite;
    QString contactEmail;
    // The screen-recording service named in the usage-statistics text.
    QString screenRecordingService;
};

// The address in `text` when it may be used: https, or http to a loopback host. Anything else is
// refused with a log line naming `what`.
std::optional<QUrl> usableServiceUrl(const QString& text, const QString& what);

// Read once per engine from the preferences over the built-in addresses.
extern const state::Provider<ServiceAddresses> serviceAddressesProvider;

}  // namespace brivon
