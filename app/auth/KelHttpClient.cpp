/*
 * Sends a request with the current access token and, after a 401, once more with a refreshed one.
 * Each step is a continuation in the context of the sign-in object, which supplies the tokens.
 */
#include "KelHttpClient.h"

#include "KelAuth.h"
#include "state/Chain.h"

#include <stdexcept>

namespace brivon {

KelHttpClient::KelHttpClient(KelAuth& auth, HttpOptions options) : auth_(&auth), options_(options) {}

QFuture<HttpAnswer> KelHttpClient::sendWith(HttpRequest request, const std::optional<QString>& token) const {
    // Without a token, a header the caller set is removed too, so the sign-in alone decides the
    // authorization.
    if (token)
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
    else
        request.removeHeader("Authorization");
    return sendHttp(*auth_, std::move(request), options_);
}

QFuture<HttpAnswer> KelHttpClient::send(const HttpRequest& request) const {
    // The guarded pointer turns null once the sign-in object is destroyed.
    if (!auth_) return state::failedFuture<HttpAnswer>(std::logic_error("[auth] cliente HTTP sem login"));
    KelAuth* auth = auth_;
    // The callbacks hold this copy, so the client itself may be gone before the answer arrives.
    const KelHttpClient self = *this;
    return state::then(auth->accessToken(), auth, [self, request, auth](QFuture<std::optional<QString>> token) {
        const std::optional<QString> first = token.result();
        return state::then(self.sendWith(request, first), auth,
                           [self, request, auth, sent = first.has_value()](QFuture<HttpAnswer> answered) {
                               HttpAnswer answer = answered.result();
                               // A 401 to a request sent without a token is returned as it is,
                               // since there was nothing to refresh.
                               if (answer.status != 401 || !sent) return QtFuture::makeReadyFuture(std::move(answer));
                               return state::then(auth->accessToken(true), auth,
                                                  [self, request](QFuture<std::optional<QString>> fresh) {
                                                      return self.sendWith(request, fresh.result());
                                                  });
                           });
    });
}

}  // namespace brivon
