#pragma once

#include "TokenStore.h"

#include <QObject>

#include <memory>

namespace brivon {

class SessionStore;

// The tokens' JSON text under "kel.tokens" in the session store. A value that is not of the
// stored form is deleted when read, and reads as none.
class SessionTokenStore : public TokenStore {
public:
    static inline const QString key = QStringLiteral("kel.tokens");

    explicit SessionTokenStore(std::shared_ptr<SessionStore> store) : store_(std::move(store)) {}

    QFuture<std::optional<KelTokens>> read() override;
    QFuture<void> write(const KelTokens& tokens) override;
    QFuture<void> clear() override;

private:
    std::shared_ptr<SessionStore> store_;
    QObject context_;
};

}  // namespace brivon
