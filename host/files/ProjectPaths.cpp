/*
 * Checks the name before asking the disk, so a path with another ending costs no file lookup.
 */
#include "ProjectPaths.h"

#include <QFileInfo>

namespace brivon::host {

QStringList acceptedProjectPaths(const QStringList& paths) {
    QStringList accepted;
    for (const QString& path : paths) {
        if (!path.toLower().endsWith(QLatin1String(".brvn"))) continue;
        const QFileInfo file(path);
        if (file.isFile()) accepted.append(file.absoluteFilePath());
    }
    return accepted;
}

}  // namespace brivon::host
