#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace brivon {

// What Sign in with Apple hands over.
struct AppleIdCredential {
    std::optional<QString> identityToken;
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> email;
};

// A credential request that did not end with a credential.
class AppleSignInException : public std::runtime_error {
public:
    enum class Reason { cancelled, unavailable, failed };
    AppleSignInException(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Sign in with Apple: a credential with the email and full name scopes.
class AppleSignIn {
public:
    virtual ~AppleSignIn() = default;
    // False where the system has no such service.
    virtual bool isAvailable() const = 0;
    virtual QFuture<AppleIdCredential> requestCredential() = 0;
};

// This system's: Linux has no Sign in with Apple, so every request reports it unavailable.
extern const state::Provider<std::shared_ptr<AppleSignIn>> appleSignInProvider;

}  // namespace brivon
