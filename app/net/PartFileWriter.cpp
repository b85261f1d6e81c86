/*
 * Appends chunks to a file opened once and hashes them along the way. The constructor throws when
 * the open fails; later failures set failed_, which makes write() and finish() return at once, so
 * neither reports a second failure.
 */
#include "PartFileWriter.h"

#include "media/FileOps.h"

#include <unistd.h>

namespace brivon {

PartFileWriter::PartFileWriter(const QString& file, bool hashing) : file_(file) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("[media] não foi possível abrir ") + file + QStringLiteral(": ") + file_.errorString());
    if (hashing) digest_.emplace(QCryptographicHash::Sha256);
}

void PartFileWriter::write(const QByteArray& chunk) {
    if (failed_) return;
    if (file_.write(chunk) != chunk.size()) {
        failed_ = true;
        emit failed(file_.errorString());
        return;
    }
    // Hashed only after the file took the whole chunk, so the digest covers the same bytes.
    if (digest_) digest_->addData(chunk);
    emit written(chunk.size());
}

void PartFileWriter::finish() {
    if (failed_) return;
    // On the disk before its rename: a crash never leaves a short file under the final name.
    if (!file_.flush() || ::fsync(file_.handle()) != 0) {
        failed_ = true;
        emit failed(file_.errorString());
        return;
    }
    file_.close();
    emit finished(digest_ ? digest_->result().toHex() : QByteArray());
}

}  // namespace brivon
