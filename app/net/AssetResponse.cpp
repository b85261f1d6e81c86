/*
 * Answers a request with the contents of one file without loading it whole. The constructor writes
 * the headers and starts pump, which tops up the socket's buffer and returns; each bytesWritten
 * signal runs it again until nothing remains. The socket is the parent of the response and so ends
 * its life.
 */
#include "AssetResponse.h"

#include "NetGuard.h"

#include <QTcpSocket>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivon {

namespace {
constexpr qint64 chunkBytes = 256 * 1024;
// Written ahead of what the socket has sent, at most.
constexpr qint64 bufferedBytes = 1024 * 1024;
}  // namespace

std::unique_ptr<QFile> AssetResponse::openRegularFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Checked on the open descriptor, not on the path, so the file tested is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

AssetResponse::AssetResponse(QTcpSocket* socket, std::unique_ptr<QFile> file, bool headOnly)
    : QObject(socket), socket_(socket), file_(std::move(file)) {
    const qint64 size = file_->size();
    // HEAD still announces the full size but leaves nothing to send.
    remaining_ = headOnly ? 0 : size;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(size) + "\r\nConnection: close\r\n\r\n");
    QObject::connect(socket, &QTcpSocket::bytesWritten, this,
                     [this] { guarded("[station] /asset", [this] { pump(); }); });
    pump();
}

void AssetResponse::pump() {
    if (!socket_) return;
    while (remaining_ > 0 && socket_->bytesToWrite() < bufferedBytes) {
        const QByteArray chunk = file_->read(std::min(chunkBytes, remaining_));
        if (chunk.isEmpty()) {
            // The file shrank or failed while it was read: the answer cannot be completed.
            abort();
            return;
        }
        remaining_ -= chunk.size();
        socket_->write(chunk);
    }
    // Reached with a full buffer too, hence the test. disconnectFromHost sends what is still
    // buffered before it closes.
    if (remaining_ == 0) {
        file_.reset();
        socket_->disconnectFromHost();
    }
}

void AssetResponse::abort() {
    // With nothing remaining, a later pump does not touch the released file.
    remaining_ = 0;
    file_.reset();
    if (socket_) socket_->abort();
}

}  // namespace brivon
