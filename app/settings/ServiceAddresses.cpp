/*
 * Settles which address each service uses. A text preference wins over the build's value, and
 * whichever wins then goes through usableServiceUrl(), so a build option is checked as strictly as
 * a user's entry. The web site and maker site skip the preferences and pass only a scheme check.
 * An address that fails its check ends as an empty QUrl.
 */
#include "ServiceAddresses.h"

#include "PreferenceStore.h"
#include "platform/HttpRequest.h"

#include <QDebug>
#include <QRegularExpression>

namespace brivon {

namespace {

// The preference when one is stored as text, else the built-in value.
QString chosen(const PreferenceStore& preferences, const QString& key, const char* builtIn) {
    // A preference stored as blank text still wins: it comes back as an empty string, not as the
    // built-in value, so it turns that service off.
    try {
        if (const auto stored = preferences.text(key)) return stored->trimmed();
    } catch (const PreferenceStoreError& error) {
        qWarning().noquote() << "[settings]" << error.what() << "; vale o endereço embutido";
    }
    return QString::fromUtf8(builtIn).trimmed();
}

QUrl serviceUrl(const PreferenceStore& preferences, const QString& key, const char* builtIn) {
    const QString text = chosen(preferences, key, builtIn);
    // Blank text means no service, so it returns before the check that would log it as refused.
    if (text.isEmpty()) return {};
    // A refused preference does not fall back to the built-in address; the service is then absent.
    return usableServiceUrl(text, key).value_or(QUrl());
}

// A built-in page address: opened by the system, so only https or http.
QUrl builtInPage(const char* text) {
    const QUrl url(QString::fromUtf8(text).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) ? url : QUrl();
}

QStringList hosts(const QString& text) {
    QStringList names;
    // A run of separators counts as one: "One; two,,THREE" gives "one", "two" and "three".
    for (const QString& name : text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
        names.append(name.toLower());
    return names;
}

}  // namespace

std::optional<QUrl> usableServiceUrl(const QString& text, const QString& what) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Validity alone is not enough: a relative text such as "library/files" parses as a valid QUrl
    // with neither scheme nor host.
    if (url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isThisComputer(url.host()))))
        return url;
    qWarning().noquote() << "[settings] endereço de" << what << "recusado (só https, ou http local):" << text;
    return std::nullopt;
}

const state::Provider<ServiceAddresses> serviceAddressesProvider{"serviceAddresses", [](state::Ref& ref) {
    const auto preferences = ref.read(preferenceStoreProvider);
    return ServiceAddresses{
        .kelIssuer = serviceUrl(*preferences, ServiceAddresses::kelIssuerKey, BRIVON_KEL_ISSUER),
        .apiBaseUrl = serviceUrl(*preferences, ServiceAddresses::apiBaseUrlKey, BRIVON_API_BASE_URL),
        .linkHosts = hosts(chosen(*preferences, ServiceAddresses::linkHostsKey, BRIVON_LINK_HOSTS)),
        .libraryBaseUrl = serviceUrl(*preferences, ServiceAddresses::libraryBaseUrlKey, BRIVON_LIBRARY_BASE_URL),
        .webSite = builtInPage(BRIVON_WEB_SITE),
        .makerName = QString::fromUtf8(BRIVON_MAKER_NAME),
        .makerSite = builtInPage(BRIVON_MAKER_SITE),
        .contactEmail = QString::fromUtf8(BRIVON_CONTACT_EMAIL),
        .screenRecordingService = QString::fromUtf8(BRIVON_SCREEN_RECORDING_SERVICE),
    };
}};

}  // namespace brivon
