#include "ProjectStaging.h"

#include "media/FileOps.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace brivon {

namespace {

int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the open folder is still the one at the path (a clean-up may have taken it between).
bool isAt(int fd, const QString& path) {
    struct stat open {};
    struct stat there {};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &there) == 0 &&
           open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

struct TreeRemoval {
    bool gone = false;
    // The first removal the system refused: the reason of what stays.
    std::optional<FileError> refused;
};

// Deletes the tree, links as links, until `giveUp` says so.
TreeRemoval removeTree(const QString& root, const std::function<bool()>& giveUp) {
    TreeRemoval removal;
    const auto tryRemoving = [&removal](void (*remove)(const QString&), const QString& path) {
        try {
            remove(path);
        } catch (const FileError& e) {
            if (!removal.refused) removal.refused = e;
        }
    };
    QStringList folders{root};
    QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        if (giveUp && giveUp()) return removal;
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.isDir() && !entry.isSymLink())
            folders.append(entry.filePath());
        else
            tryRemoving(fileops::removeFile, entry.filePath());
    }
    // Inner folders first: a folder kept by what stayed inside comes after the refusal that kept it.
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) tryRemoving(fileops::removeFolder, *folder);
    struct stat left {};
    removal.gone = ::lstat(QFile::encodeName(root).constData(), &left) != 0;
    if (removal.gone) removal.refused.reset();
    return removal;
}

FileError stagingError(const QString& what, const QString& path, int error) {
    return FileError(QStringLiteral("[project] %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))),
                     failureKindOfErrno(error), QDir::toNativeSeparators(path));
}

}  // namespace

ProjectStaging::ProjectStaging(const QString& root, const QString& id, std::function<bool()> hurried,
                               std::chrono::milliseconds hurriedFor)
    : id_(id), path_(root + u'/' + marker + id), hurried_(std::move(hurried)), hurriedFor_(hurriedFor) {
    // The media root of a first start may not exist yet.
    fileops::makeFolder(root);
    const QByteArray path = QFile::encodeName(path_);
    // A listing's clean-up may take the folder between its creation and its lock: made again.
    int openError = 0;
    for (int attempt = 0; lock_ < 0; ++attempt) {
        if (attempt == 3 && openError)
            throw FileError(QStringLiteral("[project] não foi possível abrir a pasta de preparação %1: %2")
                                .arg(path_, QString::fromLocal8Bit(std::strerror(openError))),
                            fileops::failureKindIn(openError, root), QDir::toNativeSeparators(path_));
        if (attempt == 3) throw FileError(QStringLiteral("[project] pasta de preparação tomada: ") + path_);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            throw stagingError(QStringLiteral("não foi possível criar a pasta de preparação"), path_, errno);
        const int fd = openFolder(path_);
        if (fd < 0) {
            openError = errno;
            continue;
        }
        openError = 0;
        // A file system without locks leaves the folder unlocked, and no clean-up then removes it.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (locked && isAt(fd, path_)) {
            lock_ = fd;
        } else {
            ::close(fd);
        }
    }
    try {
        fileops::makeFolder(projectFolder());
        fileops::makeFolder(sharedFolder());
    } catch (...) {
        remove();
        throw;
    }
}

ProjectStaging::~ProjectStaging() {
    remove();
}

void ProjectStaging::place(const QString& projects) const {
    const QString project = projectFolder();
    // Every folder's entries on the disk before the project appears.
    QDirIterator folders(project, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (folders.hasNext()) fileops::syncFolder(folders.next());
    fileops::syncFolder(project);
    fileops::makeFolder(projects);
    const QString target = projects + u'/' + id_;
    if (!fileops::renameIfAbsent(project, target))
        throw FileError(QStringLiteral("[project] a pasta %1 já existe").arg(target));
    fileops::syncFolder(projects);
}

bool ProjectStaging::take(const QString& folder) const {
    const QString project = projectFolder();
    // Over the empty project folder of this staging.
    if (::rename(QFile::encodeName(folder).constData(), QFile::encodeName(project).constData()) != 0) {
        if (errno == EXDEV) return false;
        if (errno == ENOENT) return true;
        throw stagingError(QStringLiteral("não foi possível tirar da lista a pasta"), folder, errno);
    }
    // Out of the list on the disk too, or a power cut could bring back a project with files gone.
    try {
        fileops::syncFolder(QFileInfo(folder).path());
        fileops::syncFolder(path_);
    } catch (const FileError& e) {
        qWarning().noquote() << "[project]" << e.what();
    }
    return true;
}

bool ProjectStaging::remove() {
    return remove(QDeadlineTimer(QDeadlineTimer::Forever));
}

bool ProjectStaging::remove(QDeadlineTimer deadline) {
    if (lock_ < 0) return true;
    // A quit that comes before or during the removal gives it hurriedFor_ from then on.
    std::optional<QDeadlineTimer> hurry;
    const auto giveUp = [&] {
        if (!hurry && hurried_ && hurried_()) hurry = QDeadlineTimer(hurriedFor_);
        return deadline.hasExpired() || (hurry && hurry->hasExpired());
    };
    // Deleted while still locked, so that no clean-up reaches it half-way.
    TreeRemoval removal = removeTree(path_, giveUp);
    if (!removal.gone)
        qWarning().noquote() << "[project] pasta de preparação não apagada por inteiro; a próxima listagem a apaga:" << path_
                             << (removal.refused ? QString::fromStdString(removal.refused->what()) : QStringLiteral("(prazo)"));
    refused_ = std::move(removal.refused);
    ::close(lock_);
    lock_ = -1;
    return removal.gone;
}

int ProjectStaging::removeAbandoned(const QString& root, const std::function<bool()>& stop) {
    int removed = 0;
    const QFileInfoList entries =
        QDir(root).entryInfoList({marker + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (stop && stop()) break;
        const int fd = openFolder(entry.filePath());
        if (fd < 0) continue;
        // Work that runs holds the lock; a process that was killed holds nothing.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (removeTree(entry.filePath(), stop).gone) {
                ++removed;
                qInfo().noquote() << "[project] pasta de preparação abandonada apagada:" << entry.filePath();
            } else if (!stop || !stop()) {
                qWarning().noquote() << "[project] não foi possível apagar a pasta de preparação abandonada" << entry.filePath();
            }
        }
        ::close(fd);
    }
    return removed;
}

}  // namespace brivon
