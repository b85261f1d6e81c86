#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace brivon {

// No secure store can be reached on this machine (no Secret Service, no session bus).
class SecureStoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any other failure of the secure store (access refused, a broken entry).
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Secrets kept in the system's credential store. Results arrive on the calling thread's event
// loop; failures are SecureStoreUnavailable or SecureStoreError inside the future.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The secret under `key`, or none when there is none.
    virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
    virtual QFuture<void> write(const QString& key, const QString& secret) = 0;
    virtual QFuture<void> remove(const QString& key) = 0;
};

// The system's Secret Service, through QtKeychain; entries under one service name.
class KeychainSecureStore : public SecureStore {
public:
    static inline const QString defaultService = QStringLiteral("app.brivon");

    explicit KeychainSecureStore(QString service = defaultService) : service_(std::move(service)) {}

    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& secret) override;
    QFuture<void> remove(const QString& key) override;

private:
    QString service_;
};

// The one secure store of a UI engine.
extern const state::Provider<std::shared_ptr<SecureStore>> secureStoreProvider;

}  // namespace brivon
