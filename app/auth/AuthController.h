#pragma once

#include "AuthState.h"
#include "state/Notifier.h"

#include <QString>

#include <optional>

namespace brivon {

// The account controller. Sign-in is not built yet: it restores no stored sign-in, reports
// signed out and has no token.
class AuthController : public state::Notifier<AuthState> {
public:
    // The product API's bearer token; none while nobody is signed in.
    std::optional<QString> accessToken() const { return std::nullopt; }

protected:
    AuthState build(state::Ref&) override { return AuthState{.kind = AuthState::Kind::signedOut}; }
};

// Reading it the first time creates the controller.
extern const state::NotifierProvider<AuthController> authProvider;

}  // namespace brivon
