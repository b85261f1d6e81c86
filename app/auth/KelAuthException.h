#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace brivon {

enum class KelAuthError {
    // The user cancelled the browser flow, or the identity service answered "access_denied".
    cancelled,
    // The identity service refused the request.
    rejected,
    // No answer: connection error, time-out, a 5xx answer, a failed discovery.
    network,
    // The refresh token is missing or was refused.
    sessionExpired,
    // The callback or the tokens failed a check.
    invalidResponse,
};

QString kelAuthErrorName(KelAuthError kind);

// A failure of the platform sign-in. Its text is "KelAuthException(kind: detail)"; no token
// ever goes into the detail.
class KelAuthException : public std::runtime_error {
public:
    explicit KelAuthException(KelAuthError kind, std::optional<QString> detail = std::nullopt);

    KelAuthError kind() const { return kind_; }
    const std::optional<QString>& detail() const { return detail_; }

private:
    KelAuthError kind_;
    std::optional<QString> detail_;
};

}  // namespace brivon
