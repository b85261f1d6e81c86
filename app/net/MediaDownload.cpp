#include "MediaDownload.h"

#include "DownloadTargets.h"
#include "PartFileWriter.h"
#include "media/FileOps.h"
#include "platform/HttpTransfer.h"

#include <QDebug>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace brivon {

namespace {
// Free space is read again after this many bytes when the length was not announced.
constexpr qint64 checkEvery = 16 * 1024 * 1024;
// What the transfer may hold, the size of one chunk for the writer, and the most the writer may
// have to do: beyond that the bytes wait on the server's side.
constexpr qint64 bufferBytes = 1024 * 1024;
constexpr qint64 chunkBytes = 256 * 1024;
constexpr qint64 maxBacklog = 4 * 1024 * 1024;
}  // namespace

MediaDownload::MediaDownload(const QUrl& url, QString target, Limits limits, QObject* parent)
    : MediaDownload(url, std::move(target), limits, Expected{}, parent) {}

MediaDownload::MediaDownload(const QUrl& url, QString target, Limits limits, Expected expected, QObject* parent)
    : QObject(parent), url_(url), target_(std::move(target)), claim_(DownloadTargets::keyOf(target_)), limits_(limits),
      expected_(std::move(expected)) {
    writerThread_.setObjectName(QStringLiteral("MediaDownload"));
    if (limits_.idle.count() > 0) {
        idle_.setSingleShot(true);
        idle_.setInterval(limits_.idle);
        connect(&idle_, &QTimer::timeout, this, &MediaDownload::idleEnded);
    }
    if (DownloadTargets::claim(claim_, this, [this] { start(); })) start();
}

void MediaDownload::start() {
    if (done_) return;
    if (limits_.idle.count() > 0) idle_.start();
    HttpRequest request;
    request.url = url_;
    stream_ = new HttpTransfer(request, bufferBytes, limits_.direct ? HttpRoute::direct : HttpRoute::environment, this);
    // A failure on the way (a folder that cannot be made) ends the download, never the program.
    auto safely = [this](void (MediaDownload::*step)()) {
        return [this, step] {
            try {
                (this->*step)();
            } catch (const std::exception& error) {
                end({.error = QString::fromUtf8(error.what())});
            }
        };
    };
    connect(stream_, &HttpTransfer::headed, this, safely(&MediaDownload::received));
    connect(stream_, &HttpTransfer::readyRead, this, safely(&MediaDownload::received));
    connect(stream_, &HttpTransfer::ended, this, safely(&MediaDownload::ended));
    connect(stream_, &HttpTransfer::failed, this, &MediaDownload::failed);
}

MediaDownload::~MediaDownload() {
    done_ = true;
    if (stream_) stream_->abort();
    if (partMade_) {
        stopWriter();
        removePart();
    }
    DownloadTargets::release(claim_, this);
}

// A ".part" that cannot go (a folder turned read-only) is logged and left; whoever ends the
// download, its teardown included, goes on.
void MediaDownload::removePart() noexcept {
    try {
        fileops::removeFile(partFile());
    } catch (const std::exception& error) {
        qWarning().noquote() << "[media]" << error.what();
    }
}

void MediaDownload::abort() {
    end({.error = QStringLiteral("cancelado")});
}

bool MediaDownload::diskWouldFill(qint64 more) const {
    const QStorageInfo storage(QFileInfo(target_).absolutePath());
    return storage.isValid() && storage.bytesAvailable() - more < limits_.keepFree;
}

// The answer's head arrived: 200 with a body that fits opens the ".part" file and its writer.
bool MediaDownload::begin() {
    const int status = stream_->status();
    if (status != 200) {
        end({.status = status});
        return false;
    }
    announced_ = stream_->announcedLength();
    if (expected_.bytes > 0 && announced_ > expected_.bytes) {
        end({.error = QStringLiteral("resposta maior que o tamanho esperado"), .corrupt = true});
        return false;
    }
    if (announced_ > limits_.largest) {
        end({.error = QStringLiteral("arquivo maior que o limite"), .tooLarge = true});
        return false;
    }
    fileops::makeFolder(QFileInfo(target_).absolutePath());
    if (diskWouldFill(std::max<qint64>(announced_, 0))) {
        end({.error = QStringLiteral("espaço em disco insuficiente")});
        return false;
    }
    writer_ = std::make_unique<PartFileWriter>(partFile(), !expected_.sha256.isEmpty());
    partMade_ = true;
    writer_->moveToThread(&writerThread_);
    connect(writer_.get(), &PartFileWriter::written, this, &MediaDownload::written);
    connect(writer_.get(), &PartFileWriter::failed, this, [this](const QString& error) { end({.error = error}); });
    connect(writer_.get(), &PartFileWriter::finished, this, &MediaDownload::writerFinished);
    writerThread_.start();
    return true;
}

void MediaDownload::received() {
    if (done_) return;
    if (!writer_) {
        if (!begin()) return;
        // The head came: the body's bytes are counted from here.
        if (idle_.isActive()) idle_.start();
    }
    pull();
}

void MediaDownload::arrived(qint64 bytes) {
    sinceIdle_ += bytes;
    if (sinceIdle_ < limits_.leastPerIdle || !idle_.isActive()) return;
    sinceIdle_ = 0;
    idle_.start();
}

void MediaDownload::idleEnded() {
    sinceIdle_ = 0;
    // Bytes wait on this side, or the whole answer is in and the file is being written and
    // synced: the writer is behind, not the server.
    if (replyEnded_ || backlog_ > 0 || (stream_ && stream_->bytesAvailable() > 0)) return idle_.start();
    end({.error = QStringLiteral("tempo esgotado"), .timedOut = true});
}

void MediaDownload::pull() {
    while (!done_ && backlog_ < maxBacklog && stream_->bytesAvailable() > 0) {
        const QByteArray chunk = stream_->read(chunkBytes);
        received_ += chunk.size();
        arrived(chunk.size());
        if (expected_.bytes > 0 && received_ > expected_.bytes)
            return end({.error = QStringLiteral("resposta maior que o tamanho esperado"), .corrupt = true});
        if (announced_ >= 0 && received_ > announced_) return end({.error = QStringLiteral("resposta maior que o anunciado")});
        if (received_ > limits_.largest)
            return end({.error = QStringLiteral("arquivo maior que o limite"), .tooLarge = true});
        if (announced_ < 0 && received_ - checkedAt_ >= checkEvery) {
            checkedAt_ = received_;
            if (diskWouldFill(0)) return end({.error = QStringLiteral("espaço em disco insuficiente")});
        }
        backlog_ += chunk.size();
        PartFileWriter* writer = writer_.get();
        QMetaObject::invokeMethod(writer, [writer, chunk] { writer->write(chunk); });
        emit progress(received_, announced_ >= 0 ? announced_ : expected_.bytes);
    }
    if (done_ || !replyEnded_ || finishing_ || stream_->bytesAvailable() > 0) return;
    if (announced_ >= 0 && received_ != announced_) return end({.error = QStringLiteral("resposta incompleta")});
    finishing_ = true;
    PartFileWriter* writer = writer_.get();
    QMetaObject::invokeMethod(writer, [writer] { writer->finish(); });
}

void MediaDownload::written(qint64 bytes) {
    if (done_) return;
    backlog_ -= bytes;
    pull();
}

void MediaDownload::ended() {
    if (done_) return;
    // The head of an answer without a body.
    if (!writer_ && !begin()) return;
    replyEnded_ = true;
    // The server owes nothing more: what is left is this side's writing.
    idle_.stop();
    pull();
}

void MediaDownload::failed(const QString& error) {
    end({.error = error});
}

void MediaDownload::writerFinished(const QByteArray& sha256Hex) {
    if (done_) return;
    stopWriter();
    const bool expectedBytes =
        expected_.sha256.isEmpty() || (QString::fromLatin1(sha256Hex) == expected_.sha256 &&
                                       (expected_.bytes <= 0 || received_ == expected_.bytes));
    if (!expectedBytes) return end({.error = QStringLiteral("conteúdo diferente do esperado"), .corrupt = true});
    if (!fileops::renameReplacing(partFile(), target_))
        return end({.error = QStringLiteral("não foi possível renomear ") + partFile()});
    partMade_ = false;
    try {
        fileops::syncFolder(QFileInfo(target_).absolutePath());
    } catch (const std::exception& error) {
        return end({.error = QString::fromUtf8(error.what())});
    }
    end({.ok = true});
}

// Waits for the chunk being written, if any; the rest is dropped with the writer.
void MediaDownload::stopWriter() {
    writerThread_.quit();
    writerThread_.wait();
    writer_.reset();
}

void MediaDownload::end(Outcome outcome) {
    if (done_) return;
    done_ = true;
    idle_.stop();
    if (stream_) {
        stream_->disconnect(this);
        stream_->abort();
    }
    if (partMade_) {
        stopWriter();
        partMade_ = false;
        removePart();
    }
    DownloadTargets::release(claim_, this);
    emit finished(outcome);
}

}  // namespace brivon
