#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brivon {

// What a route's handler is given: the link and the values its pattern captured.
struct KelLinkMatch {
    QUrl link;
    QHash<QString, QString> captured;
};

// The in-app link router. It owns in-app paths (a link without a scheme whose path starts with
// "/") and https links on the product's web hosts, and runs the first route whose pattern
// matches the link's path. A pattern segment ":name" captures one path segment (percent escapes
// decoded); "*" as the last segment captures the rest. Query and fragment play no part.
class KelRouter {
public:
    using Handler = std::function<void(const KelLinkMatch&)>;
    using Routes = std::vector<std::pair<QString, Handler>>;
    using Captures = QHash<QString, QString>;

    // Routes in the order they are tried; patterns are normalised and hosts lower-cased here.
    KelRouter(Routes routes, QStringList ownedHosts);

    const Routes& routes() const { return routes_; }
    const QStringList& ownedHosts() const { return ownedHosts_; }

    bool owns(const QUrl& link) const;
    // True when the router owns the link, whether or not a route matched: an owned link that no
    // route takes is swallowed. A handler's own failure passes to the caller.
    bool handle(const QUrl& link) const;

    // The values the pattern captures from the path, or none when it does not match.
    static std::optional<Captures> match(const QString& pattern, const QString& path);
    // Trimmed, with a leading "/" and without one final "/" (a lone "/" stays).
    static QString normalize(const QString& path);

private:
    Routes routes_;
    QStringList ownedHosts_;
};

}  // namespace brivon
