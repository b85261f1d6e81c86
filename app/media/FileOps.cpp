/*
 * Wraps the system's file calls so that failures surface as FileError with a kind, the path and
 * the system's reason, except where a function reports refusal by returning false. Whole-file
 * writes and copies go through AtomicFile, which fills a locked temporary file and renames it over
 * the target. The lock links it to removeAbandonedTemporary(), which deletes only a file whose
 * lock it can take. Removals first consult a process-wide fault hook, guarded by a mutex, that
 * RemovalFault sets and clears.
 */
#include "FileOps.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace brivon::fileops {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// Returns the error instead of throwing it. Text and kind come from the same errno value, which
// the caller passes in before another call can change it.
FileError systemError(const QString& what, const QString& path, int error, const QString& subject) {
    return FileError(QStringLiteral("[arquivos] %1 %2: %3").arg(what, path, systemReason(error)), failureKindOfErrno(error),
                     subject);
}

// The refusal a RemovalFault sets for the path, or 0.
struct RemovalFaults {
    std::mutex mutex;
    std::function<int(const QString&)> errorFor;
};

RemovalFaults& removalFaults() {
    static RemovalFaults faults;
    return faults;
}

// The hook runs with the mutex held, so it must not call removeFile() or removeFolder() or create
// a RemovalFault: the mutex is not recursive.
int faultFor(const QString& path) {
    RemovalFaults& faults = removalFaults();
    const std::lock_guard lock(faults.mutex);
    return faults.errorFor ? faults.errorFor(path) : 0;
}

// Syncs the folder; the system's error, or 0 (EINVAL, a folder that cannot be synced, is none).
int syncedFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // Saved before the close below, which may overwrite errno.
    const int error = synced ? 0 : errno;
    ::close(fd);
    return error;
}

// A file written whole under a fresh name beside its target and renamed over it only once every
// byte is on the disk. Until commit() succeeds the target is untouched; a writer that does not
// commit removes its temporary file.
class AtomicFile {
public:
    explicit AtomicFile(const QString& target) : target_(target), subject_(nameOf(target)) {
        const QFileInfo info(target);
        const QString folder = info.absolutePath();
        // The target's permission bits when it is a file; a new file (or a link being replaced)
        // gets the default mode less the umask, as open() gives it.
        struct stat existing {};
        if (::lstat(QFile::encodeName(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            mode_ = existing.st_mode & 07777;
        // Only a name already in use leads to another try, up to 100 of them; any other error ends
        // the loop with an exception.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const QString candidate = QStringLiteral("%1/.%2.%3.tmp")
                                          .arg(folder, info.fileName())
                                          .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            // O_EXCL makes the open fail if anything has the name, a link included, so another
            // file is never opened or truncated by mistake.
            const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                temporary_ = candidate;
                // Held until the rename is done, so that removeAbandonedTemporary() leaves it.
                lockFd_ = ::dup(fd);
                // A flock belongs to the open file description, which the duplicate shares.
                // commit() can therefore close fd_ to learn of late write errors while the lock
                // lives on through lockFd_. If the duplicate cannot be made, the write goes on
                // without a lock.
                if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
            } else if (errno != EEXIST) {
                throw systemError(QStringLiteral("não foi possível criar o temporário de"), target, errno, subject_);
            }
        }
        if (fd_ < 0) throw FileError(QStringLiteral("[arquivos] nenhum nome temporário livre para %1").arg(target), FailureKind::Unexpected, subject_);
        // The mode given to open() is cut by the umask, but fchmod() is not. A target with 0664
        // under a umask of 022 would otherwise come back as 0644.
        if (mode_ && ::fchmod(fd_, *mode_) != 0) fail(QStringLiteral("não foi possível manter as permissões de"));
    }

    // After a successful commit() only the lock is left to release. Otherwise the temporary file
    // is unlinked while still locked, so removeAbandonedTemporary() does not take it for a
    // leftover in between.
    ~AtomicFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temporary_.isEmpty()) ::unlink(QFile::encodeName(temporary_).constData());
        if (lockFd_ >= 0) ::close(lockFd_);
    }

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The system may accept fewer bytes than asked: if 4 of 10 are written, the loop goes round
    // for the other 6. An interrupted call is repeated. written_ adds up what was accepted, for
    // the size check in commit().
    void write(const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t wrote = ::write(fd_, data, static_cast<size_t>(size));
            if (wrote < 0) {
                if (errno == EINTR) continue;
                fail(QStringLiteral("falha ao gravar"));
            }
            data += wrote;
            size -= wrote;
            written_ += wrote;
        }
    }

    // Syncs the file, checks its size, renames it over the target and syncs the folder.
    void commit() {
        // The contents must be on the disk before the rename; in the other order a power cut could
        // leave the target's name on an incomplete file.
        if (::fsync(fd_) != 0) fail(QStringLiteral("falha ao sincronizar"));
        struct stat written {};
        if (::fstat(fd_, &written) != 0) fail(QStringLiteral("falha ao conferir"));
        if (written.st_size != written_)
            throw FileError(QStringLiteral("[arquivos] %1 tem %2 bytes no disco, esperados %3")
                                .arg(temporary_)
                                .arg(qint64(written.st_size))
                                .arg(written_),
                            FailureKind::DiskFull, subject_);
        const int fd = fd_;
        // Cleared before the close, so that the destructor does not close the same number again if
        // the close reports an error.
        fd_ = -1;
        if (::close(fd) != 0) fail(QStringLiteral("falha ao fechar"));
        if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
            fail(QStringLiteral("não foi possível renomear para"));
        // The temporary name is gone once the rename succeeds. Clearing it before the folder sync
        // leaves the destructor nothing to unlink, even if that sync throws.
        temporary_.clear();
        syncFolder(QFileInfo(target_).absolutePath());
    }

private:
    // Reads errno itself, so it has to come directly after the call that failed.
    [[noreturn]] void fail(const QString& what) {
        throw systemError(what, target_, errno, subject_);
    }

    // The rename reaches the disk only with its folder; file systems that cannot sync a folder
    // say EINVAL, which leaves nothing to do.
    void syncFolder(const QString& folder) {
        if (const int error = syncedFolder(folder))
            throw systemError(QStringLiteral("falha ao sincronizar a pasta de"), target_, error, subject_);
    }

    QString target_;
    QString subject_;
    QString temporary_;
    // Empty when the target is missing or is not a regular file; the new file then keeps the mode
    // open() gave it.
    std::optional<mode_t> mode_;
    int fd_ = -1;
    int lockFd_ = -1;
    qint64 written_ = 0;
};

}  // namespace

void writeAtomically(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    file.write(bytes.constData(), bytes.size());
    file.commit();
}

void copyAtomically(const QString& source, const QString& target) {
    // The source is opened before the AtomicFile exists, so a source that cannot be opened leaves
    // no temporary file behind.
    const std::unique_ptr<QFile> opened = openRegularFile(source);
    QFile& in = *opened;
    AtomicFile out(target);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        // Throwing here skips commit(), so the partial copy is removed by the destructor of `out`
        // and the target is left alone.
        if (read < 0)
            throw FileError(QStringLiteral("[arquivos] falha ao ler %1: %2").arg(source, in.errorString()),
                            FailureKind::FileUnreadable, nameOf(source));
        if (read == 0) break;
        out.write(buffer.constData(), read);
    }
    out.commit();
}

bool renameReplacing(const QString& source, const QString& target) {
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

bool renameIfAbsent(const QString& source, const QString& target) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // With this flag the kernel checks for the target and renames in one step, so no entry created
    // in between can be replaced.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // File systems without the flag: looked at first, then renamed.
    if (errno == EINVAL || errno == ENOSYS) {
        struct stat existing {};
        if (::lstat(to.constData(), &existing) == 0) return false;
        if (::rename(from.constData(), to.constData()) == 0) return true;
    }
    // errno is that of the last rename tried: a failed fallback rename has overwritten the one
    // that led to it.
    throw systemError(QStringLiteral("não foi possível renomear para"), target, errno, nameOf(target));
}

void syncFolder(const QString& folder) {
    if (const int error = syncedFolder(folder))
        throw systemError(QStringLiteral("falha ao sincronizar a pasta"), folder, error, nameOf(folder));
}

bool removeAbandonedTemporary(const QString& path) {
    // Never waits on a FIFO that wears the name; only a regular file is a writer's leftover.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // The check is made on the open descriptor, not on the path, so it describes the very file
    // whose lock is tried next.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A writer that runs holds the lock; one that was killed holds nothing.
    const bool abandoned = regular && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = abandoned && ::unlink(QFile::encodeName(path).constData()) == 0;
    ::close(fd);
    return removed;
}

// A missing file counts as removed. An ENOENT from the fault hook is treated the same way, and any
// other value from it raises the error without touching the file.
void removeFile(const QString& path) {
    int error = faultFor(path);
    if (error == 0) {
        if (::unlink(QFile::encodeName(path).constData()) == 0) return;
        error = errno;
    }
    if (error != ENOENT) throw systemError(QStringLiteral("não foi possível apagar"), path, error, nameOf(path));
}

// rmdir() refuses a folder that still has entries, and that refusal is thrown like the others.
void removeFolder(const QString& path) {
    int error = faultFor(path);
    if (error == 0) {
        if (::rmdir(QFile::encodeName(path).constData()) == 0) return;
        error = errno;
    }
    if (error != ENOENT) throw systemError(QStringLiteral("não foi possível apagar a pasta"), path, error, nameOf(path));
}

RemovalFault::RemovalFault(std::function<int(const QString& path)> errorFor) {
    RemovalFaults& faults = removalFaults();
    const std::lock_guard lock(faults.mutex);
    // A second fault would replace the first, and whichever ended first would clear the hook for
    // both.
    Q_ASSERT(!faults.errorFor);
    faults.errorFor = std::move(errorFor);
}

RemovalFault::~RemovalFault() {
    RemovalFaults& faults = removalFaults();
    const std::lock_guard lock(faults.mutex);
    faults.errorFor = nullptr;
}

void makeFolder(const QString& path) {
    // mkpath() also succeeds when the folder is already there, so repeated calls do no harm.
    if (!QDir().mkpath(path))
        throw FileError(QStringLiteral("[arquivos] não foi possível criar a pasta %1: %2").arg(path, systemReason(errno)),
                        failureKindOfErrno(errno), nameOf(path));
}

FailureKind failureKindIn(int error, const QString& folder) {
    // Both codes can also mean that only the file is missing, so the folder itself is looked at
    // before it is reported as gone.
    if ((error == ENOENT || error == ENOTDIR) && !QFileInfo(folder).isDir()) return FailureKind::FolderGone;
    const FailureKind kind = failureKindOfErrno(error);
    return kind == FailureKind::FileNotFound ? FailureKind::Unexpected : kind;
}

QByteArray readFile(const QString& path, qint64 limit) {
    const std::unique_ptr<QFile> opened = openRegularFile(path);
    QFile& file = *opened;
    if (file.size() > limit)
        throw FileError(QStringLiteral("[arquivos] %1 é grande demais (%2 bytes)").arg(path).arg(file.size()),
                        FailureKind::FileUnreadable, nameOf(path));
    // One byte more than allowed is requested, so that a file that grew after the size check is
    // noticed. With a limit of 10 and a file now 12 long, 11 bytes arrive and the check below
    // refuses them instead of returning a truncated file.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("[arquivos] falha ao ler %1: %2").arg(path, file.errorString()),
                        FailureKind::FileUnreadable, nameOf(path));
    if (bytes.size() > limit)
        throw FileError(QStringLiteral("[arquivos] %1 é grande demais").arg(path), FailureKind::FileUnreadable, nameOf(path));
    return bytes;
}

}  // namespace brivon::fileops
