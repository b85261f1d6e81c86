#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace brivon {

// The parts of an HTTP/1.x request head a station needs: the method, the path, the "path" query
// parameter and whether the request asks for a WebSocket upgrade.
struct HttpRequestHead {
    QByteArray method;
    // Percent-decoded, without the query.
    QString path;
    // The decoded "path" query parameter; empty when absent.
    QString assetPath;
    bool wantsWebSocket = false;

    // The length of the head up to and including its blank line, or none while it is incomplete.
    static std::optional<qsizetype> headLength(QByteArrayView received);
    // None for a head that is not an HTTP request line followed by header lines.
    static std::optional<HttpRequestHead> parse(QByteArrayView head);
};

}  // namespace brivon
