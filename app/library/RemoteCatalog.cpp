#include "RemoteCatalog.h"

#include <QRegularExpression>

namespace brivon {

const state::Provider<LibraryCatalogPtr> remoteCatalogProvider{
    "remoteCatalog", [](state::Ref&) { return std::make_shared<const LibraryCatalog>(); }};

const state::Provider<QUrl> contentDownloadBaseProvider{"contentDownloadBase", [](state::Ref&) { return QUrl(); }};

std::optional<QUrl> remotePosterUrl(const QUrl& base, const QString& posterPath) {
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) return std::nullopt;
    // One folder and one file name, as the catalogue's safe paths are.
    static const QRegularExpression safe(QStringLiteral("^[a-z0-9][a-z0-9-]*/[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!safe.match(posterPath).hasMatch() || posterPath.contains(QLatin1String(".."))) return std::nullopt;
    QUrl url = base;
    QString path = base.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + QStringLiteral("/library/") + posterPath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

}  // namespace brivon
