#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTcpSocket;

namespace brivon {

// One "/asset" answer: the status line and headers, then (unless the request was HEAD) the file
// streamed in chunks as the socket drains, then the connection closed. It deletes itself when
// the socket is gone.
class AssetResponse : public QObject {
    Q_OBJECT

public:
    // The regular file at `path`, opened without following a final link and without blocking on
    // a FIFO or device; none for anything else (a link, a folder, a special file, nothing).
    static std::unique_ptr<QFile> openRegularFile(const QString& path);

    AssetResponse(QTcpSocket* socket, std::unique_ptr<QFile> file, bool headOnly);

    // Cuts the connection at once.
    void abort();

private:
    void pump();

    QPointer<QTcpSocket> socket_;
    std::unique_ptr<QFile> file_;
    qint64 remaining_ = 0;
};

}  // namespace brivon
