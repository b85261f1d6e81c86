#pragma once

#include "HttpRequest.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QSslSocket;

namespace brivon {

// One HTTP/1.1 request on a connection of its own (https with the process's trust settings, or
// http) and its answer, read only as fast as its reader takes it: the body is decoded from the
// socket when read, and the socket holds at most `bufferBytes`, so what a server sends beyond that
// waits on its side of the connection. Bodies with a length, chunked ones and ones ended by the
// close are read; interim 1xx answers are passed over. The host's addresses are tried in turn.
// Header values that would break their line fail the stream. Emits `headed` once the answer's head is
// in, `readyRead` when body bytes can be read, then either `ended` (the whole body is in; what is
// left is read with `read`) or `failed`, once. Works on the thread that made it.
class HttpStream : public QObject {
    Q_OBJECT

public:
    HttpStream(const HttpRequest& request, qint64 bufferBytes, QObject* parent = nullptr);
    ~HttpStream() override;

    // Known once `headed` was emitted.
    int status() const { return status_; }
    const HttpHeaders& headers() const { return headers_; }
    // The body's announced length, or -1.
    qint64 announcedLength() const { return announced_; }

    // Body bytes that can be read now.
    qint64 bytesAvailable() const { return decoded_.size(); }
    QByteArray read(qint64 most);
    // Closes the connection at once; nothing more is emitted.
    void abort();

signals:
    void headed();
    void readyRead();
    void ended();
    void failed(const QString& message);

private:
    enum class Framing { head, length, chunkSize, chunkData, chunkEnd, trailers, toClose, done, broken };

    // Connects, or fails with `refusal` when the request may not go out.
    void start(const QString& refusal);
    // Connects to the next address of the host, or fails with `failure` when none is left.
    void nextAddress(const QString& failure);
    void connected();
    void socketReadable();
    void socketClosed();
    void socketFailed();
    // Takes what the socket holds into the head or the decoded body, while the body waiting to be
    // read is under one chunk.
    void decode();
    bool readHead();
    bool readChunkLine();
    bool takeBody(qint64 most);
    // The next line of the head or of the chunk framing, without its end; false while incomplete.
    bool nextLine(QByteArray& line, qint64 longest);
    void startBody();
    void fail(const QString& message);
    void failNow(const QString& message);
    // Sends the signals of what `decode` found, once each.
    void announce();

    QPointer<QSslSocket> socket_;
    QByteArray requestBytes_;
    const QByteArray method_;
    const qint64 bufferBytes_;
    bool secure_ = false;
    QString host_;
    quint16 port_ = 0;
    int lookupId_ = -1;
    QList<QHostAddress> addresses_;
    QTimer attemptDeadline_;
    bool connected_ = false;
    Framing framing_ = Framing::head;
    // Bytes of the head and trailers, for their limits.
    qint64 headSize_ = 0;
    int status_ = 0;
    HttpHeaders headers_;
    qint64 announced_ = -1;
    qint64 left_ = 0;
    QByteArray decoded_;
    QString failure_;
    bool closed_ = false;
    bool headIn_ = false;
    bool headAnnounced_ = false;
    bool newBytes_ = false;
    bool endAnnounced_ = false;
    bool announcing_ = false;
};

}  // namespace brivon
