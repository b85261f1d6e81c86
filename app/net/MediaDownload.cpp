#include "MediaDownload.h"

#include "media/FileOps.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStorageInfo>

namespace brivon {

namespace {
// Free space is read again after this many bytes when the length was not announced.
constexpr qint64 checkEvery = 16 * 1024 * 1024;
}  // namespace

MediaDownload::MediaDownload(QNetworkAccessManager& network, const QUrl& url, QString target, Limits limits,
                             QObject* parent)
    : MediaDownload(network, url, std::move(target), limits, Expected{}, parent) {}

MediaDownload::MediaDownload(QNetworkAccessManager& network, const QUrl& url, QString target, Limits limits,
                             Expected expected, QObject* parent)
    : QObject(parent), target_(std::move(target)), limits_(limits), expected_(std::move(expected)) {
    if (!expected_.sha256.isEmpty()) digest_.emplace(QCryptographicHash::Sha256);
    if (limits_.idle.count() > 0) {
        idle_.setSingleShot(true);
        idle_.setInterval(limits_.idle);
        connect(&idle_, &QTimer::timeout, this, [this] { end({.error = QStringLiteral("tempo esgotado"), .timedOut = true}); });
        idle_.start();
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    reply_ = network.get(request);
    reply_->setParent(this);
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
    connect(reply_, &QNetworkReply::readyRead, this, safely(&MediaDownload::received));
    connect(reply_, &QNetworkReply::finished, this, safely(&MediaDownload::ended));
}

MediaDownload::~MediaDownload() {
    done_ = true;
    if (reply_) reply_->abort();
    if (part_) {
        part_->close();
        fileops::removeFile(part_->fileName());
    }
}

void MediaDownload::abort() {
    end({.error = QStringLiteral("cancelado")});
}

bool MediaDownload::diskWouldFill(qint64 more) const {
    const QStorageInfo storage(QFileInfo(target_).absolutePath());
    return storage.isValid() && storage.bytesAvailable() - more < limits_.keepFree;
}

// The answer's head arrived: 200 with a body that fits opens the ".part" file.
bool MediaDownload::begin() {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        end({.status = status});
        return false;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    announced_ = length.isValid() ? length.toLongLong() : -1;
    if (announced_ > limits_.largest) {
        end({.error = QStringLiteral("arquivo maior que o limite")});
        return false;
    }
    fileops::makeFolder(QFileInfo(target_).absolutePath());
    if (diskWouldFill(std::max<qint64>(announced_, 0))) {
        end({.error = QStringLiteral("espaço em disco insuficiente")});
        return false;
    }
    part_ = std::make_unique<QFile>(target_ + QStringLiteral(".part"));
    if (!part_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        end({.error = part_->errorString()});
        return false;
    }
    return true;
}

void MediaDownload::received() {
    if (done_) return;
    if (!part_ && !begin()) return;
    const QByteArray chunk = reply_->readAll();
    if (idle_.isActive()) idle_.start();
    written_ += chunk.size();
    if ((announced_ >= 0 && written_ > announced_) || written_ > limits_.largest)
        return end({.error = QStringLiteral("resposta maior que o anunciado")});
    if (announced_ < 0 && written_ - checkedAt_ >= checkEvery) {
        checkedAt_ = written_;
        if (diskWouldFill(0)) return end({.error = QStringLiteral("espaço em disco insuficiente")});
    }
    if (part_->write(chunk) != chunk.size()) return end({.error = part_->errorString()});
    if (digest_) digest_->addData(chunk);
    if (!chunk.isEmpty()) emit progress(written_, announced_ >= 0 ? announced_ : expected_.bytes);
}

bool MediaDownload::matchesExpected() const {
    if (!digest_) return true;
    if (QString::fromLatin1(digest_->result().toHex()) != expected_.sha256) return false;
    return expected_.bytes <= 0 || written_ == expected_.bytes;
}

void MediaDownload::ended() {
    if (done_) return;
    if (reply_->error() != QNetworkReply::NoError &&
        reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
        return end({.error = reply_->errorString()});
    // The rest of the body, or the head of an answer without one.
    received();
    if (done_) return;
    if (reply_->error() != QNetworkReply::NoError) return end({.error = reply_->errorString()});
    if (announced_ >= 0 && written_ != announced_) return end({.error = QStringLiteral("resposta incompleta")});
    if (!part_->flush()) return end({.error = part_->errorString()});
    part_->close();
    if (!matchesExpected()) return end({.error = QStringLiteral("conteúdo diferente do esperado"), .corrupt = true});
    if (!fileops::renameReplacing(part_->fileName(), target_))
        return end({.error = QStringLiteral("não foi possível renomear ") + part_->fileName()});
    part_.reset();
    end({.ok = true});
}

void MediaDownload::end(Outcome outcome) {
    if (done_) return;
    done_ = true;
    idle_.stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    if (part_) {
        part_->close();
        fileops::removeFile(part_->fileName());
        part_.reset();
    }
    emit finished(outcome);
}

}  // namespace brivon
