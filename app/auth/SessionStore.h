#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QObject>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace brivon {

class SecureStore;

// The account's secrets (tokens, the cached profile) in the secure store. When no secure store
// can be reached they are kept in memory for this run only. Results arrive on the UI thread;
// other failures of the store reach the caller.
class SessionStore {
public:
    explicit SessionStore(std::shared_ptr<SecureStore> secure);

    QFuture<std::optional<QString>> read(const QString& key);
    QFuture<void> write(const QString& key, const QString& value);
    QFuture<void> remove(const QString& key);

    // The same, one key after the other; the first failure ends them.
    QFuture<QHash<QString, std::optional<QString>>> readAll(const QStringList& keys);
    QFuture<void> writeAll(const QList<std::pair<QString, QString>>& values);
    QFuture<void> removeAll(const QStringList& keys);

    // True once the secure store was found missing.
    bool isRunOnly() const { return runOnly_.has_value(); }

private:
    void keepForThisRun();

    std::shared_ptr<SecureStore> secure_;
    std::optional<std::map<QString, QString>> runOnly_;
    // Owns the secure store's callbacks, so that none outlives the store.
    QObject context_;
};

extern const state::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider;

}  // namespace brivon
