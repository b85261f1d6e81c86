#include "ProjectFiles.h"

#include "media/FileOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace brivon {

std::vector<ProjectFile> projectFilesOf(const QString& folder) {
    std::vector<ProjectFile> files;
    const QDir root(folder);
    // Without FollowSymlinks the iterator does not descend into linked folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = root.relativeFilePath(info.filePath());
        // A link to a file counts as that file; a link to a folder or to nothing is passed over.
        if (info.isDir() && !info.isSymLink())
            files.push_back({relative, info.filePath(), true});
        else if (info.isFile())
            files.push_back({relative, info.filePath(), false});
    }
    return files;
}

void copyProjectFolder(const QString& source, const QString& target) {
    fileops::makeFolder(target);
    for (const ProjectFile& file : projectFilesOf(source)) {
        const QString to = target + u'/' + file.relative;
        if (file.folder) {
            fileops::makeFolder(to);
        } else {
            fileops::makeFolder(QFileInfo(to).path());
            fileops::copyAtomically(file.absolute, to);
        }
    }
}

void removeProjectFolder(const QString& projects, const QString& id) {
    const QFileInfo info(projects + u'/' + id);
    // A link goes as a link; what it leads to stays.
    if (info.isSymLink()) return fileops::removeFile(info.filePath());
    if (!info.isDir()) return;
    // removeRecursively deletes links inside as links and does not enter linked folders.
    if (!QDir(info.filePath()).removeRecursively())
        throw FileError(QStringLiteral("[project] não foi possível apagar a pasta %1").arg(info.filePath()));
}

}  // namespace brivon
