/*
 * Decides whether a link belongs to the app and runs the handler of the first matching route.
 * Patterns are normalised once at construction, and a link's path takes the same form before the
 * two are compared segment by segment. Routes are tried in the given order, so a specific pattern
 * must stand before a general one.
 */
#include "KelRouter.h"

namespace brivon {

namespace {

QStringList segments(const QString& normalized) {
    // Splitting the empty rest of "/" would give one empty segment, and the root would no longer
    // have length zero.
    if (normalized == QLatin1String("/")) return {};
    return normalized.mid(1).split(u'/');
}

}  // namespace

KelRouter::KelRouter(Routes routes, QStringList ownedHosts) {
    for (auto& [pattern, handler] : routes) routes_.emplace_back(normalize(pattern), std::move(handler));
    for (const QString& host : ownedHosts) ownedHosts_.append(host.toLower());
}

QString KelRouter::normalize(const QString& path) {
    QString normalized = path.trimmed();
    if (!normalized.startsWith(u'/')) normalized.prepend(u'/');
    if (normalized.size() > 1 && normalized.endsWith(u'/')) normalized.chop(1);
    return normalized;
}

bool KelRouter::owns(const QUrl& link) const {
    if (link.scheme().isEmpty()) return link.path().startsWith(u'/');
    if (link.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return ownedHosts_.contains(link.host().toLower());
    return false;
}

std::optional<KelRouter::Captures> KelRouter::match(const QString& pattern, const QString& path) {
    const QStringList wanted = segments(normalize(pattern));
    const QStringList given = segments(normalize(path));
    Captures captured;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QString& segment = wanted[i];
        if (segment == QLatin1String("*") && i == wanted.size() - 1) {
            captured.insert(QStringLiteral("*"), given.mid(i).join(u'/'));
            return captured;
        }
        if (i >= given.size()) return std::nullopt;
        if (segment.startsWith(u':'))
            captured.insert(segment.mid(1), QUrl::fromPercentEncoding(given[i].toUtf8()));
        else if (segment != given[i])
            return std::nullopt;
    }
    // Without a final "*" the lengths must agree, so "/a" does not take "/a/b".
    if (wanted.size() != given.size()) return std::nullopt;
    return captured;
}

bool KelRouter::handle(const QUrl& link) const {
    if (!owns(link)) return false;
    // The path stays encoded until it is split, so an escaped slash (%2F) remains inside its
    // segment and is decoded only on capture.
    const QString path = link.path(QUrl::FullyEncoded);
    const QString normalized = normalize(path.isEmpty() ? QStringLiteral("/") : path);
    for (const auto& [pattern, handler] : routes_) {
        if (auto captured = match(pattern, normalized)) {
            if (handler) handler(KelLinkMatch{.link = link, .captured = std::move(*captured)});
            break;
        }
    }
    return true;
}

}  // namespace brivon
