#include "MediaStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace brivon {

namespace {

const QString assetsPrefix = QStringLiteral("assets/");

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
}

// The candidate, when the deepest thing on its way that exists (a link counts, also one that
// leads nowhere) really lies inside the folder.
std::optional<QString> containedIn(const QString& folder, const QString& candidate) {
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // Nothing exists there yet, so no link can lead out.
    if (realFolder.isEmpty()) return candidate;
    QString probe = candidate;
    while (isInside(probe, folder)) {
        const QFileInfo info(probe);
        if (info.exists() || info.isSymLink()) {
            const QString real = info.canonicalFilePath();
            if (real.isEmpty() || !isInside(real, realFolder)) return std::nullopt;
            return candidate;
        }
        probe = probe.left(probe.lastIndexOf(u'/'));
    }
    return std::nullopt;
}

}  // namespace

MediaStore::MediaStore(QString root, QString assetFolder)
    : root_(QDir::cleanPath(root)), assetFolder_(assetFolder.isEmpty() ? QString() : QDir::cleanPath(assetFolder)) {}

bool MediaStore::isWellFormed(const QString& mediaPath) {
    if (mediaPath.isEmpty() || mediaPath.contains(QChar(0)) || mediaPath.contains(u'\\')) return false;
    const QStringList segments = mediaPath.split(u'/');
    if (segments.size() < 2) return false;
    static const QStringList roots{"library", "projects", "collections", "assets"};
    if (!roots.contains(segments.front())) return false;
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
    return true;
}

std::optional<QString> MediaStore::resolve(const QString& mediaPath) const {
    if (!isWellFormed(mediaPath)) return std::nullopt;
    if (mediaPath.startsWith(assetsPrefix)) {
        if (assetFolder_.isEmpty()) return std::nullopt;
        return containedIn(assetFolder_, assetFolder_ + u'/' + mediaPath.mid(assetsPrefix.size()));
    }
    return containedIn(root_, root_ + u'/' + mediaPath);
}

QString MediaStore::findAssetFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/../share/brivon/assets"), dir + QStringLiteral("/assets")}) {
        if (QFileInfo(candidate).isDir()) return QDir::cleanPath(candidate);
    }
    return {};
}

}  // namespace brivon
