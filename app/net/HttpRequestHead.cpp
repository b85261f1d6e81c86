/*
 * Reads a request head in two steps: headLength tells when enough bytes have arrived, then parse
 * picks out the few parts that are kept. Neither holds state between calls.
 */
#include "HttpRequestHead.h"

#include <QList>
#include <QUrl>
#include <QUrlQuery>

namespace brivon {

std::optional<qsizetype> HttpRequestHead::headLength(QByteArrayView received) {
    const qsizetype end = received.indexOf(QByteArrayView("\r\n\r\n"));
    if (end < 0) return std::nullopt;
    // The four bytes of the blank-line marker count as head, so a body starts at this offset.
    return end + 4;
}

std::optional<HttpRequestHead> HttpRequestHead::parse(QByteArrayView head) {
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    if (lines.isEmpty()) return std::nullopt;
    const QList<QByteArray> request = lines.front().trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return std::nullopt;

    HttpRequestHead parsed;
    parsed.method = request[0];
    const QByteArray& target = request[1];
    if (!target.startsWith('/')) return std::nullopt;
    const qsizetype question = target.indexOf('?');
    // The query is cut off before decoding, so an encoded %3F stays in the path.
    // "/file?path=a%20b" gives the path "/file" and the assetPath "a b".
    parsed.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    if (question >= 0) {
        const QUrlQuery query(QString::fromUtf8(target.mid(question + 1)));
        parsed.assetPath = query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no header name, the closing blank ones included; they do not fail the
        // parse.
        if (colon <= 0) continue;
        if (line.left(colon).trimmed().compare("upgrade", Qt::CaseInsensitive) == 0 &&
            line.mid(colon + 1).trimmed().compare("websocket", Qt::CaseInsensitive) == 0)
            parsed.wantsWebSocket = true;
    }
    return parsed;
}

}  // namespace brivon
