/*
 * Owns a temporary file from its creation until it is renamed onto the target or deleted. The
 * constructor creates, locks and records it, writeAt() and sync() work on the open descriptor, and
 * keep() or discard() ends its life. `fd_` carries the state: once it is -1, discard() does
 * nothing and keep() throws. The destructor discards, so leaving without keep() deletes the file.
 * keep() does not sync, so a caller that needs the bytes on disk before the rename calls sync()
 * first.
 */
#include "UnfinishedFile.h"

#include "FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brivon {

UnfinishedFile::UnfinishedFile(QString target, Faults faults, UnfinishedFiles records)
    : target_(std::move(target)), faults_(std::move(faults)), records_(std::move(records)) {
    const QFileInfo info(target_);
    // Only a name already taken (EEXIST) leads to another try, up to 100 names; another error ends
    // the loop through fail().
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QString candidate = QStringLiteral("%1/.%2.%3.part")
                                      .arg(info.absolutePath(), info.fileName())
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int injected = fault(Step::create);
        const int fd = injected ? -1 : ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = injected ? injected : errno;
        if (fd >= 0) {
            fd_ = fd;
            path_ = candidate;
        } else if (error != EEXIST) {
            fail(QStringLiteral("não foi possível criar o temporário de"), error);
        }
    }
    if (fd_ < 0)
        throw FileError(QStringLiteral("[arquivos] nenhum nome temporário livre para %1").arg(target_), FailureKind::Unexpected,
                        info.fileName());
    struct stat made {};
    ::fstat(fd_, &made);
    device_ = made.st_dev;
    inode_ = made.st_ino;
    // Held while the file lives, so that no clean-up takes it; a file system without locks has
    // only the record's inode to go by.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    record_ = records_.remember(path_, device_, inode_);
}

UnfinishedFile::~UnfinishedFile() {
    discard();
}

int UnfinishedFile::writeAt(qint64 offset, const char* data, qint64 size) noexcept {
    if (const int injected = fault(Step::write)) return injected;
    // pwrite() may take less than it was given: if 4 of 10 bytes at offset 100 are written, the
    // next round writes 6 at offset 104.
    while (size > 0) {
        const ssize_t wrote = ::pwrite(fd_, data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (wrote < 0) {
            // A signal came before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        data += wrote;
        size -= wrote;
        offset += wrote;
    }
    return 0;
}

void UnfinishedFile::sync() {
    // Some file systems report a full disk only here.
    const int injected = fault(Step::sync);
    if (injected || ::fsync(fd_) != 0) fail(QStringLiteral("falha ao gravar"), injected ? injected : errno);
}

void UnfinishedFile::keep() {
    if (fd_ < 0) throw FileError(QStringLiteral("[arquivos] temporário já descartado: ") + path_);
    const int injected = fault(Step::place);
    if (injected || ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0) {
        // Saved first, because the system calls in discard() can overwrite errno.
        const int error = injected ? injected : errno;
        discard();
        fail(QStringLiteral("não foi possível pôr no lugar"), error);
    }
    ::close(fd_);
    // The name now belongs to the target; -1 keeps the destructor from discarding a file that was
    // kept.
    fd_ = -1;
    records_.forget(record_);
    record_.clear();
}

void UnfinishedFile::discard() {
    if (fd_ < 0) return;
    // Deleted while still locked; a file put in its place by someone else stays.
    struct stat there {};
    const QByteArray path = QFile::encodeName(path_);
    // lstat() looks at the entry itself, so a link now wearing the name does not match and is left
    // alone.
    if (::lstat(path.constData(), &there) == 0 && there.st_dev == device_ && there.st_ino == inode_) ::unlink(path.constData());
    ::close(fd_);
    fd_ = -1;
    records_.forget(record_);
    record_.clear();
}

void UnfinishedFile::fail(const QString& what, int error) {
    const QFileInfo info(target_);
    throw FileError(QStringLiteral("[arquivos] %1 %2: %3").arg(what, target_, QString::fromLocal8Bit(std::strerror(error))),
                    fileops::failureKindIn(error, info.absolutePath()), info.fileName());
}

}  // namespace brivon
