#pragma once

#include "HttpRequest.h"

#include <QObject>
#include <QString>

#include <curl/curl.h>

#include <memory>

namespace brivon {

class CurlMulti;

// How a transfer reaches its server.
enum class HttpRoute {
    // The proxies of the environment (http_proxy, https_proxy, no_proxy), as libcurl reads them;
    // this computer (see isThisComputer) directly all the same.
    environment,
    // Straight to the address: a device on the local network.
    direct,
};

// One HTTP/1.1 request (https with the system's trust store and the process's extra authority,
// or http) on the calling thread's connections, and its answer, read only as fast as its reader
// takes it: past `bufferBytes` held, the transfer pauses and what a server sends waits on its side
// of the connection. A body cut short (a length not reached, chunks without the last, a reset, or
// over https a close without the server's close_notify where only the close ends the body) fails,
// and so does chunk framing that goes on past a header line's length without a body byte (an
// endless chunk extension; checked after each round of reads, so it ends within about 1.6 MB);
// interim 1xx answers are passed over. A method, header name or value with CR, LF or NUL fails before
// anything is sent. Emits `headed` once the answer's head is in, `readyRead` when body
// bytes can be read, then either `ended` (the whole body is in; what is left is read with `read`)
// or `failed`, once. Works on the thread that made it.
class HttpTransfer : public QObject {
    Q_OBJECT

public:
    HttpTransfer(const HttpRequest& request, qint64 bufferBytes, HttpRoute route = HttpRoute::environment,
                 QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Known once `headed` was emitted.
    int status() const { return status_; }
    const HttpHeaders& headers() const { return headers_; }
    // The body's announced length, or -1.
    qint64 announcedLength() const { return announced_; }

    // Body bytes that can be read now.
    qint64 bytesAvailable() const { return body_.size(); }
    QByteArray read(qint64 most);
    // Ends the transfer at once; nothing more is emitted.
    void abort();

signals:
    void headed();
    void readyRead();
    void ended();
    void failed(const QString& message);

private:
    enum class Stage { starting, running, done, broken };

    void start(const HttpRequest& request, HttpRoute route, const QString& refusal);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onDebug(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    bool headerLine(QByteArray line);
    // The answer's head is whole: its framing is checked.
    bool headEnded();
    void finished(CURLcode result);
    void fail(const QString& message);
    void release();
    // Sends the signals of what happened, once each, a turn after it happened.
    void later();
    void announce();

    CurlMulti* multi_ = nullptr;
    CURL* easy_ = nullptr;
    bool inMulti_ = false;
    curl_slist* headerList_ = nullptr;
    const bool bodiless_;
    const bool overTls_;
    const qint64 bufferBytes_;
    Stage stage_ = Stage::starting;
    qint64 headSize_ = 0;
    int status_ = 0;
    HttpHeaders headers_;
    qint64 announced_ = -1;
    // Over https, for a body that only the close ends: whether the server sent its close_notify.
    std::shared_ptr<const bool> closeNotified_;
    QByteArray body_;
    // Bytes of the body's part of the answer as received (chunk framing included) since the last
    // body byte or trailer line: past a line's worth, the answer fails.
    qint64 unframed_ = 0;
    bool paused_ = false;
    QString failure_;
    bool headIn_ = false;
    bool headAnnounced_ = false;
    bool newBytes_ = false;
    bool endAnnounced_ = false;
    bool announcing_ = false;
    bool announceQueued_ = false;
    char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace brivon
