/*
 * Looks up, replaces and removes headers in an ordered list that may hold a name more than once,
 * matching names without case, and tells from a host string alone whether it means the local
 * machine.
 */
#include "HttpRequest.h"

#include <QHostAddress>

#include <algorithm>

namespace brivon {

QByteArray findHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool isThisComputer(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // A name that is no address literal gives a null address here, so it counts as remote without
    // any lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    return findHeader(headers, name);
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray& name) {
    headers.removeIf([&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray HttpAnswer::header(const QByteArray& name) const {
    return findHeader(headers, name);
}

}  // namespace brivon
