#include "ExportFile.h"

#include "media/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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

}  // namespace

ExportFile::ExportFile(QString target, UnfinishedFile::Faults faults) {
    try {
        file_.emplace(std::move(target), std::move(faults));
    } catch (const FileError& error) {
        // Short of a full disk or a folder that is gone, a folder that takes no new file is one the
        // user cannot write to.
        const FailureKind kind = error.kind() == FailureKind::Unexpected ? FailureKind::FolderNotWritable : error.kind();
        throw UserError(kind, QStringLiteral("[export] arquivo temporário não criado: ") + QString::fromUtf8(error.what()));
    }
}

ExportFile::~ExportFile() {
    discard();
}

bool ExportFile::keep(QString* error, FailureKind* kind) {
    if (!open_) return false;
    open_ = false;
    // A file replaced keeps who may read and write it; a new one follows the umask, as any file
    // the user creates.
    struct stat old {};
    const mode_t mode = ::stat(QFile::encodeName(target()).constData(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    ::fchmod(file_->descriptor(), mode);
    // rename() replaces the target at once: at no moment is there no file at the path.
    try {
        file_->keep();
    } catch (const FileError& failure) {
        if (error) *error = QString::fromUtf8(failure.what());
        if (kind) *kind = failure.kind();
        return false;
    }
    return true;
}

void ExportFile::discard() {
    if (!open_) return;
    open_ = false;
    file_->discard();
}

}  // namespace brivon::host
