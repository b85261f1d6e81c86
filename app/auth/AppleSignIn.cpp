/*
 * Supplies a sign-in for a system without the service. A request fails through the returned future
 * instead of throwing at the call, so callers meet it where they handle other failed requests.
 */
#include "AppleSignIn.h"

namespace brivon {

namespace {

class UnavailableAppleSignIn : public AppleSignIn {
public:
    bool isAvailable() const override { return false; }
    QFuture<AppleIdCredential> requestCredential() override {
        return QtFuture::makeExceptionalFuture<AppleIdCredential>(std::make_exception_ptr(AppleSignInException(
            AppleSignInException::Reason::unavailable, "[auth] Sign in with Apple não existe neste sistema")));
    }
};

}  // namespace

const state::Provider<std::shared_ptr<AppleSignIn>> appleSignInProvider{
    "appleSignIn", [](state::Ref&) -> std::shared_ptr<AppleSignIn> { return std::make_shared<UnavailableAppleSignIn>(); }};

}  // namespace brivon
