/*
 * Turns media paths into absolute files by handing the root, the asset folder and the path to the
 * path rules in `brv`. The class itself adds the string conversions and the search for the asset
 * folder.
 */
#include "MediaStore.h"

#include "brv_media_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace brivon {

MediaStore::MediaStore(QString root, QString assetFolder)
    : root_(QDir::cleanPath(root)), assetFolder_(assetFolder.isEmpty() ? QString() : QDir::cleanPath(assetFolder)) {}

bool MediaStore::isWellFormed(const QString& mediaPath) {
    return brv::mediaPathWellFormed(mediaPath.toStdString());
}

std::optional<QString> MediaStore::resolve(const QString& mediaPath) const {
    const std::optional<std::string> file =
        brv::resolveMediaPath(root_.toStdString(), assetFolder_.toStdString(), mediaPath.toStdString());
    if (!file) return std::nullopt;
    return QString::fromStdString(*file);
}

QString MediaStore::findAssetFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    // The first candidate that is a directory wins, so an installed share folder goes before
    // "assets" beside the executable.
    for (const QString& candidate : {dir + QStringLiteral("/../share/brivon/assets"), dir + QStringLiteral("/assets")}) {
        if (QFileInfo(candidate).isDir()) return QDir::cleanPath(candidate);
    }
    return {};
}

}  // namespace brivon
