#pragma once

#include "KelTokens.h"

#include <QFuture>

#include <optional>

namespace brivon {

// Where the platform sign-in keeps its tokens between runs.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    virtual QFuture<std::optional<KelTokens>> read() = 0;
    virtual QFuture<void> write(const KelTokens& tokens) = 0;
    virtual QFuture<void> clear() = 0;
};

}  // namespace brivon
