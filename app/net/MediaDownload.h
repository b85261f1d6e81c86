#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace brivon {

class HttpTransfer;
class PartFileWriter;

// One media file fetched with GET and streamed into `target` + ".part", renamed onto `target`
// once the whole body is there. It stops at the announced length and at `largest` bytes, and
// refuses to fill the disk: under `keepFree` bytes must never remain. On failure no ".part"
// stays. With an expected digest the bytes must have that SHA-256 (and the expected size when it
// is above 0); an answer that announces or sends more than the expected size stops there, as
// corrupt. With an idle limit, an answer that sends fewer than `leastPerIdle` bytes within that
// long fails (bytes left waiting while the file's writer is behind are not the server's doing). The file is written
// and hashed on a thread of the download's own; what the receiving thread has not handed over yet
// waits in the connection, past a small buffer on the server's side. A body cut short (a length
// not reached, chunks without the last, a reset) fails. A download to a target that another one
// is fetching waits for that one to end before it asks for anything (see DownloadTargets), so no
// two ever write one ".part". Emits `finished` once.
class MediaDownload : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qint64 largest = 8LL * 1024 * 1024 * 1024;
        qint64 keepFree = 1LL * 1024 * 1024 * 1024;
        // Longest wait for the next `leastPerIdle` bytes; zero waits for ever.
        std::chrono::milliseconds idle{0};
        qint64 leastPerIdle = 1;
        // From a device on the local network: straight to it, never through a proxy.
        bool direct = false;
    };
    struct Expected {
        // Lower-case hexadecimal SHA-256; empty checks nothing.
        QString sha256;
        // 0 when unknown.
        qint64 bytes = 0;
    };
    struct Outcome {
        bool ok = false;
        // The HTTP status when the server answered something other than 200.
        int status = 0;
        QString error;
        // The bytes arrived whole but are not the expected ones.
        bool corrupt = false;
        bool timedOut = false;
        // The answer announced or sent more than `largest`.
        bool tooLarge = false;
    };

    MediaDownload(const QUrl& url, QString target, Limits limits, QObject* parent = nullptr);
    MediaDownload(const QUrl& url, QString target, Limits limits, Expected expected, QObject* parent = nullptr);
    ~MediaDownload() override;

    void abort();

signals:
    void finished(const brivon::MediaDownload::Outcome& outcome);
    // Bytes received so far and the total (the announced length, else the expected size, else 0).
    void progress(qint64 received, qint64 total);

private:
    // The target's turn came: the request goes out.
    void start();
    void received();
    // Body bytes taken: enough of them start the idle wait anew.
    void arrived(qint64 bytes);
    void idleEnded();
    void ended();
    void failed(const QString& error);
    bool begin();
    // Hands what the reply holds to the writer while its backlog allows.
    void pull();
    void written(qint64 bytes);
    void writerFinished(const QByteArray& sha256Hex);
    void end(Outcome outcome);
    void stopWriter();
    void removePart() noexcept;
    bool diskWouldFill(qint64 more) const;
    QString partFile() const { return target_ + QStringLiteral(".part"); }

    QPointer<HttpTransfer> stream_;
    QUrl url_;
    QString target_;
    // The target's name in DownloadTargets.
    QString claim_;
    Limits limits_;
    QThread writerThread_;
    std::unique_ptr<PartFileWriter> writer_;
    qint64 announced_ = -1;
    qint64 received_ = 0;
    // Handed to the writer and not yet written.
    qint64 backlog_ = 0;
    qint64 checkedAt_ = 0;
    // Taken since the idle wait began.
    qint64 sinceIdle_ = 0;
    // The ".part" file exists and is ours to remove.
    bool partMade_ = false;
    bool replyEnded_ = false;
    bool finishing_ = false;
    bool done_ = false;
    Expected expected_;
    QTimer idle_;
};

}  // namespace brivon
