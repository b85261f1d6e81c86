#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

namespace brivon {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header of that name (compared without case), or empty.
QByteArray findHeader(const HttpHeaders& headers, const QByteArray& name);

// "localhost" or a loopback address (127.0.0.0/8, ::1): what is sent there never leaves this
// computer.
bool isThisComputer(const QString& host);

// One HTTP request with its whole body.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;

    // The value of the first header of that name (compared without case), or empty.
    QByteArray header(const QByteArray& name) const;
    // Replaces every header of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
};

// The answer to one: status, headers and the whole body.
struct HttpAnswer {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
};

}  // namespace brivon
