#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace brivon {

// One media file fetched with GET and streamed into `target` + ".part", renamed onto `target`
// once the whole body is there. It stops at the announced length and at `largest` bytes, and
// refuses to fill the disk: under `keepFree` bytes must never remain. On failure no ".part"
// stays. Emits `finished` once.
class MediaDownload : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qint64 largest = 8LL * 1024 * 1024 * 1024;
        qint64 keepFree = 1LL * 1024 * 1024 * 1024;
    };
    struct Outcome {
        bool ok = false;
        // The HTTP status when the server answered something other than 200.
        int status = 0;
        QString error;
    };

    MediaDownload(QNetworkAccessManager& network, const QUrl& url, QString target, Limits limits,
                  QObject* parent = nullptr);
    ~MediaDownload() override;

    void abort();

signals:
    void finished(const brivon::MediaDownload::Outcome& outcome);

private:
    void received();
    void ended();
    bool begin();
    void end(Outcome outcome);
    bool diskWouldFill(qint64 more) const;

    QPointer<QNetworkReply> reply_;
    QString target_;
    Limits limits_;
    std::unique_ptr<QFile> part_;
    qint64 announced_ = -1;
    qint64 written_ = 0;
    qint64 checkedAt_ = 0;
    bool done_ = false;
};

}  // namespace brivon
