#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

namespace brivon {

// What a route's handler is given: the link and the values its pattern captured.
struct KelLinkMatch {
    QUrl link;
    QHash<QString, QString> captured;
};

// The in-app link router: owns in-app paths and links on the product's web hosts and runs the
// first route whose pattern matches. Not built yet: it owns no link, so every link goes to the
// caller's fallback.
class KelRouter {
public:
    using Handler = std::function<void(const KelLinkMatch&)>;
    using Routes = std::vector<std::pair<QString, Handler>>;

    // Routes in the order they are tried.
    KelRouter(Routes routes, QStringList ownedHosts) : routes_(std::move(routes)), ownedHosts_(std::move(ownedHosts)) {}

    const Routes& routes() const { return routes_; }
    const QStringList& ownedHosts() const { return ownedHosts_; }

    // True when the router took the link.
    bool handle(const QUrl& link) const;

private:
    Routes routes_;
    QStringList ownedHosts_;
};

}  // namespace brivon
