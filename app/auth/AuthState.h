#pragma once

#include "ApiUser.h"

#include <optional>

namespace brivon {

// Where the account stands: its stored sign-in being restored, signed in (with the profile, and
// whether the session is a legacy one of the product API), or signed out.
struct AuthState {
    enum class Kind { loading, signedIn, signedOut };
    Kind kind = Kind::loading;
    std::optional<ApiUser> user;
    bool legacy = false;

    static AuthState loading() { return {}; }
    static AuthState signedIn(ApiUser user, bool legacy) {
        return {.kind = Kind::signedIn, .user = std::move(user), .legacy = legacy};
    }
    static AuthState signedOut() { return {.kind = Kind::signedOut, .user = std::nullopt, .legacy = false}; }
    bool isSignedIn() const { return kind == Kind::signedIn; }

    bool operator==(const AuthState&) const = default;
};

}  // namespace brivon
