#pragma once

namespace brivon {

// Where the account stands: its stored sign-in being restored, signed in, or signed out.
struct AuthState {
    enum class Kind { loading, signedIn, signedOut };
    Kind kind = Kind::loading;
    // A sign-in made against the product API before the platform's identity service.
    bool legacy = false;

    bool operator==(const AuthState&) const = default;
};

}  // namespace brivon
