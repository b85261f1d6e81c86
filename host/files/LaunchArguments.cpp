/*
 * Sorts the arguments in one pass, in order; one with the scheme must then pass a strict parse and
 * an exact check of its parts.
 */
#include "LaunchArguments.h"

#include <QUrl>

namespace brivon::host {

namespace {

const QString redirectScheme = QStringLiteral("app.brivon.brivon");

bool isRedirect(const QUrl& url) {
    return url.isValid() && url.scheme() == redirectScheme && url.host() == QLatin1String("oauth") &&
           url.userInfo().isEmpty() && url.port() == -1 &&
           (url.path() == QLatin1String("/callback") || url.path() == QLatin1String("/logout"));
}

}  // namespace

LaunchArguments LaunchArguments::split(const QStringList& arguments) {
    LaunchArguments split;
    for (const QString& argument : arguments) {
        // Matched in any letter case because QUrl lower-cases the scheme; a malformed redirect is
        // dropped here, not opened as a path.
        if (!argument.startsWith(redirectScheme + u':', Qt::CaseInsensitive)) {
            split.paths.append(argument);
            continue;
        }
        const QUrl url(argument, QUrl::StrictMode);
        if (isRedirect(url)) split.redirects.append(url.toString(QUrl::FullyEncoded));
    }
    return split;
}

}  // namespace brivon::host
