#pragma once

#include "platform/HttpExchange.h"
#include "platform/HttpRequest.h"

#include <QFuture>
#include <QPointer>

#include <optional>

namespace brivon {

class KelAuth;

// An HTTP client whose requests carry the sign-in's current access token as a bearer token
// (never to another origin on a redirect). An answer 401 to a request that carried a token is
// sent once more with a freshly refreshed token, and that answer is returned whatever it is.
class KelHttpClient {
public:
    explicit KelHttpClient(KelAuth& auth, HttpOptions options = {});

    // Fails when the token cannot be had (a failed refresh) or no answer came (HttpFailure).
    QFuture<HttpAnswer> send(const HttpRequest& request) const;

private:
    QFuture<HttpAnswer> sendWith(HttpRequest request, const std::optional<QString>& token) const;

    QPointer<KelAuth> auth_;
    HttpOptions options_;
};

}  // namespace brivon
