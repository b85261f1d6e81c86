#pragma once

#include "FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

// Reads of files that users and other programs place: only regular files (a link to one counts)
// are read, and the open never waits. That of a FIFO would wait for a writer for ever, and a
// device reads without end; both are refused as unreadable.
namespace brivon::fileops {

// The file opened for reading as a descriptor, for libraries that take one; the caller closes it.
// FileError: FileNotFound when nothing is there, FileUnreadable otherwise.
inline int openRegularDescriptor(const QString& path) {
    // O_NOCTTY: a terminal opened here must not become the process's.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw FileError(QStringLiteral("[arquivos] não foi possível abrir %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))),
                        error == ENOENT ? FailureKind::FileNotFound : FailureKind::FileUnreadable, QFileInfo(path).fileName());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError(QStringLiteral("[arquivos] %1 não é um arquivo comum").arg(path), FailureKind::FileUnreadable,
                        QFileInfo(path).fileName());
    }
    // Reads of a regular file never wait; the flag goes so that no reader is surprised by it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The same as a QFile.
inline std::unique_ptr<QFile> openRegularFile(const QString& path) {
    const int fd = openRegularDescriptor(path);
    // A QFile opened on a descriptor has no name: image readers take the format from the content,
    // or from imageFormatOf().
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(QStringLiteral("[arquivos] não foi possível abrir %1: %2").arg(path, file->errorString()),
                        FailureKind::FileUnreadable, QFileInfo(path).fileName());
    }
    return file;
}

// The format an image reader tries first for the file, as its name's suffix tells it.
inline QByteArray imageFormatOf(const QString& path) {
    return QFileInfo(path).suffix().toLower().toLatin1();
}

// The same, with nullptr where openRegularFile() throws.
inline std::unique_ptr<QFile> openRegularFileOrNull(const QString& path) {
    try {
        return openRegularFile(path);
    } catch (const FileError&) {
        return nullptr;
    }
}

}  // namespace brivon::fileops
