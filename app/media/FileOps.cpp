#include "FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brivon::fileops {

namespace {

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("[arquivos] não foi possível criar %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size())
        throw FileError(QStringLiteral("[arquivos] falha ao gravar %1: %2").arg(path, file.errorString()));
    if (!file.commit())
        throw FileError(QStringLiteral("[arquivos] falha ao concluir %1: %2").arg(path, file.errorString()));
}

void copyAtomically(const QString& source, const QString& target) {
    const QString part = target + QStringLiteral(".part");
    try {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw FileError(QStringLiteral("[arquivos] não foi possível abrir %1: %2").arg(source, in.errorString()));
        // A stale ".part" (or a link left in its place) goes first; NewOnly never writes through one.
        removeFile(part);
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileError(QStringLiteral("[arquivos] não foi possível criar %1: %2").arg(part, out.errorString()));
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 read = in.read(buffer.data(), buffer.size());
            if (read < 0)
                throw FileError(QStringLiteral("[arquivos] falha ao ler %1: %2").arg(source, in.errorString()));
            if (read == 0) break;
            if (out.write(buffer.constData(), read) != read)
                throw FileError(QStringLiteral("[arquivos] falha ao gravar %1: %2").arg(part, out.errorString()));
        }
        if (!out.flush())
            throw FileError(QStringLiteral("[arquivos] falha ao gravar %1: %2").arg(part, out.errorString()));
        out.close();
        if (!renameReplacing(part, target))
            throw FileError(QStringLiteral("[arquivos] não foi possível renomear %1: %2").arg(part, systemReason()));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

bool renameReplacing(const QString& source, const QString& target) {
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

void removeFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;
    if (!QFile::remove(path))
        throw FileError(QStringLiteral("[arquivos] não foi possível apagar %1").arg(path));
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw FileError(QStringLiteral("[arquivos] não foi possível criar a pasta %1").arg(path));
}

QByteArray readFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("[arquivos] não foi possível abrir %1: %2").arg(path, file.errorString()));
    if (file.size() > limit)
        throw FileError(QStringLiteral("[arquivos] %1 é grande demais (%2 bytes)").arg(path).arg(file.size()));
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("[arquivos] falha ao ler %1: %2").arg(path, file.errorString()));
    if (bytes.size() > limit)
        throw FileError(QStringLiteral("[arquivos] %1 é grande demais").arg(path));
    return bytes;
}

}  // namespace brivon::fileops
