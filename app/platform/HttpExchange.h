#pragma once

#include "HttpRequest.h"

#include <QFuture>

#include <chrono>

class QObject;

namespace brivon {

struct HttpOptions {
    // For the whole exchange, redirects included.
    std::chrono::milliseconds timeout{20000};
    int maxRedirects = 5;
    // The largest body an answer may have; a longer one ends the exchange as a failure.
    qint64 maxBytes = 4 * 1024 * 1024;
};

// Sends the request and gives the final answer, whatever its status, through the environment's
// proxies (see HttpTransfer) and over the thread's kept connections. Redirects are followed by
// hand, each on a transfer of its own, only to http and https and never from https to http:
// "Authorization" goes only to the scheme, host and port of the first URL, and 303 (301 and 302
// after a POST) go on as GET without a body. Fails with HttpFailure when no answer arrived: a
// connection error, the time running out ("timeout"), more redirects than allowed, a refused
// redirect, a body cut short, or a body longer than `maxBytes` (announced or received), which ends
// the exchange at once: past what the transfer's buffer holds, nothing is read ahead. Results
// arrive on the thread of `owner`; the exchange ends when `owner` goes. Cancelling the future ends
// the exchange at its next bytes.
QFuture<HttpAnswer> sendHttp(QObject& owner, HttpRequest request, HttpOptions options = {});

}  // namespace brivon
