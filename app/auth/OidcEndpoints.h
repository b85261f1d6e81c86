#pragma once

#include <QUrl>

#include <optional>

namespace brivon {

// The identity service's endpoints, from its discovery document.
struct OidcEndpoints {
    QUrl authorization;
    QUrl token;
    std::optional<QUrl> endSession;
};

}  // namespace brivon
