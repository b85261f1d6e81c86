#include "ExportFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brivon::host {

namespace {

// The mode of a file the user creates: 0666 less the process's umask, read from /proc so as not
// to change it under other threads; the umask swapped out and back only without /proc.
mode_t newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return 0666 & ~static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What a user is told of a rename that failed: a folder removed while the export ran is named as
// such; a missing temporary file in a folder that is still there has no kind of its own.
FailureKind movedKind(int error, const QString& target) {
    if ((error == ENOENT || error == ENOTDIR) && !QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return FailureKind::FolderGone;
    const FailureKind kind = failureKindOfErrno(error);
    return kind == FailureKind::FileNotFound ? FailureKind::Unexpected : kind;
}

}  // namespace

ExportFile::ExportFile(QString target) : target_(std::move(target)) {
    const QFileInfo info(target_);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX.part"));
    file.setAutoRemove(false);
    if (!file.open()) {
        const int error = errno;
        // Short of a full disk, a folder that takes no new file is one the user cannot write to.
        const FailureKind kind =
            failureKindOfErrno(error) == FailureKind::DiskFull ? FailureKind::DiskFull : FailureKind::FolderNotWritable;
        throw UserError(kind, QStringLiteral("[export] arquivo temporário não criado: ") + file.errorString());
    }
    temporary_ = file.fileName();
}

ExportFile::~ExportFile() {
    discard();
}

bool ExportFile::keep(QString* error, FailureKind* kind) {
    if (!open_) return false;
    open_ = false;
    const QByteArray target = QFile::encodeName(target_);
    // A file replaced keeps who may read and write it; a new one follows the umask, as any file
    // the user creates.
    struct stat old {};
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    ::chmod(QFile::encodeName(temporary_).constData(), mode);
    // rename() replaces the target at once: at no moment is there no file at the path.
    if (std::rename(QFile::encodeName(temporary_).constData(), target.constData()) != 0) {
        const int failure = errno;
        if (error) *error = QString::fromLocal8Bit(std::strerror(failure));
        if (kind) *kind = movedKind(failure, target_);
        QFile::remove(temporary_);
        return false;
    }
    return true;
}

void ExportFile::discard() {
    if (!open_) return;
    open_ = false;
    QFile::remove(temporary_);
}

}  // namespace brivon::host
