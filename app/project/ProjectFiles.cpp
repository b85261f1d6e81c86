#include "ProjectFiles.h"

#include "FilesLeftBehind.h"
#include "ProjectId.h"
#include "ProjectStaging.h"
#include "media/FileOps.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace brivon {

namespace {

FileError copyError(const QString& what, const QString& path, int error) {
    return FileError(QStringLiteral("[project] %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))),
                     failureKindOfErrno(error), QFileInfo(path).fileName());
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Copies one file into a folder that appears only once whole (a staging): block by block, with
// `betweenBlocks` called before each, and on the disk before it is closed.
void copyFile(const QString& source, const QString& target, const std::function<void()>& betweenBlocks) {
    // Not blocked by a pipe in the place of a file, which is refused.
    const Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) throw copyError(QStringLiteral("não foi possível abrir"), source, errno);
    struct stat status {};
    if (::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw FileError(QStringLiteral("[project] %1 não é um arquivo comum").arg(source), FailureKind::FileUnreadable,
                        QFileInfo(source).fileName());
    Descriptor out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) throw copyError(QStringLiteral("não foi possível criar"), target, errno);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (betweenBlocks) betweenBlocks();
        const ssize_t read = ::read(in.get(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) throw copyError(QStringLiteral("falha ao ler"), source, errno);
        if (read == 0) break;
        for (ssize_t done = 0; done < read;) {
            const ssize_t wrote = ::write(out.get(), buffer.constData() + done, static_cast<size_t>(read - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) throw copyError(QStringLiteral("falha ao gravar"), target, errno);
            done += wrote;
        }
    }
    // Some file systems report a full disk only when the file is synced or closed.
    if (::fsync(out.get()) != 0) throw copyError(QStringLiteral("falha ao gravar"), target, errno);
    if (::close(out.release()) != 0) throw copyError(QStringLiteral("falha ao gravar"), target, errno);
}

}  // namespace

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

void copyProjectFolder(const QString& source, const QString& target, const std::function<void()>& betweenBlocks) {
    fileops::makeFolder(target);
    for (const ProjectFile& file : projectFilesOf(source)) {
        const QString to = target + u'/' + file.relative;
        if (file.folder) {
            fileops::makeFolder(to);
        } else {
            fileops::makeFolder(QFileInfo(to).path());
            copyFile(file.absolute, to, betweenBlocks);
        }
    }
}

void removeProjectFolder(const QString& root, const QString& projects, const QString& id, const std::function<bool()>& hurried) {
    const QFileInfo info(projects + u'/' + id);
    // A link goes as a link; what it leads to stays.
    if (info.isSymLink()) return fileops::removeFile(info.filePath());
    if (!info.isDir()) return;
    // Staged as imports are, or beside the project where the media root is on another disk (or
    // takes no staging folder).
    std::optional<ProjectStaging> staging;
    try {
        staging.emplace(root, newProjectId(), hurried);
        if (!staging->take(info.filePath())) staging.reset();
    } catch (const FileError& e) {
        qWarning().noquote() << "[project] sem preparação na raiz, tentada ao lado do projeto:" << e.what();
        staging.reset();
    }
    if (!staging) {
        staging.emplace(projects, newProjectId(), hurried);
        if (!staging->take(info.filePath())) staging.reset();
    }
    if (staging) {
        // Out of the list already: a file the system keeps is told, not a reason to list it again.
        if (!staging->remove() && staging->refused()) throw FilesLeftBehind(*staging->refused());
        return;
    }
    throw FileError(QStringLiteral("[project] a pasta %1 não pode sair do seu disco").arg(info.filePath()), FailureKind::Unexpected,
                    info.fileName());
}

}  // namespace brivon
