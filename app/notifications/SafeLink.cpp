/*
 * Accepts strictly parsed https addresses with a host; QUrl lowercases the scheme, so "HTTPS"
 * passes too.
 */
#include "SafeLink.h"

namespace brivon {

std::optional<QUrl> safeLink(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace brivon
