/*
 * Passes reads, writes and removals to the secure store until one fails with
 * SecureStoreUnavailable, then serves them from the map in runOnly_. The switch lasts as long as
 * this object, and the operation that ran into it is completed on the map. The *All methods chain
 * single operations, so a switch halfway through also holds for the keys that follow.
 */
#include "SessionStore.h"

#include "state/Chain.h"
#include "storage/SecureStore.h"

#include <QDebug>

namespace brivon {

const state::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider{
    "sessionStore", [](state::Ref& ref) { return std::make_shared<SessionStore>(ref.read(secureStoreProvider)); }};

SessionStore::SessionStore(std::shared_ptr<SecureStore> secure) : secure_(std::move(secure)) {}

void SessionStore::keepForThisRun() {
    // Several operations may be under way when the store turns out to be unavailable, and each of
    // them ends up here. A second emplace() would wipe what the first ones already put in the map.
    if (runOnly_) return;
    qWarning().noquote() << "[auth] cofre seguro indisponível; a sessão vale só nesta execução";
    runOnly_.emplace();
}

QFuture<std::optional<QString>> SessionStore::read(const QString& key) {
    if (runOnly_) {
        const auto found = runOnly_->find(key);
        return QtFuture::makeReadyFuture(found == runOnly_->end() ? std::optional<QString>() : found->second);
    }
    return state::then(secure_->read(key), &context_, [this, key](QFuture<std::optional<QString>> done) {
        try {
            return done.result();
        } catch (const SecureStoreUnavailable&) {
            keepForThisRun();
            // The map need not be empty: another operation may have made the switch and written
            // this key while the read was under way.
            const auto found = runOnly_->find(key);
            return found == runOnly_->end() ? std::optional<QString>() : std::optional<QString>(found->second);
        }
    });
}

QFuture<void> SessionStore::write(const QString& key, const QString& value) {
    if (runOnly_) {
        (*runOnly_)[key] = value;
        return QtFuture::makeReadyFuture();
    }
    return state::then(secure_->write(key, value), &context_, [this, key, value](QFuture<void> done) {
        try {
            // Rethrows the failure held by the future; without this call a failed write would pass
            // for a finished one.
            done.waitForFinished();
        } catch (const SecureStoreUnavailable&) {
            keepForThisRun();
            (*runOnly_)[key] = value;
        }
    });
}

QFuture<void> SessionStore::remove(const QString& key) {
    if (runOnly_) {
        runOnly_->erase(key);
        return QtFuture::makeReadyFuture();
    }
    return state::then(secure_->remove(key), &context_, [this, key](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (const SecureStoreUnavailable&) {
            keepForThisRun();
            // keepForThisRun() must come first, since it creates the map that is used here.
            runOnly_->erase(key);
        }
    });
}

// The hash travels through the chain, and each step adds one key before the next read starts. A
// key without a value is still entered, as nullopt, so the result has an entry for every key asked
// for; no keys give an empty hash.
QFuture<QHash<QString, std::optional<QString>>> SessionStore::readAll(const QStringList& keys) {
    using Values = QHash<QString, std::optional<QString>>;
    QFuture<Values> values = QtFuture::makeReadyFuture(Values());
    for (const QString& key : keys)
        values = state::then(values, &context_, [this, key](QFuture<Values> before) {
            return state::then(read(key), &context_, [key, values = before.result()](QFuture<std::optional<QString>> one) mutable {
                values.insert(key, one.result());
                return values;
            });
        });
    return values;
}

// There is no rollback: if the second of three writes fails, the first stays written and the third
// is not tried.
QFuture<void> SessionStore::writeAll(const QList<std::pair<QString, QString>>& values) {
    QFuture<void> done = QtFuture::makeReadyFuture();
    for (const auto& [key, value] : values)
        done = state::then(done, &context_, [this, key, value](QFuture<void> before) {
            // Rethrows an earlier failure, which is what keeps the remaining writes from starting.
            before.waitForFinished();
            return write(key, value);
        });
    return done;
}

QFuture<void> SessionStore::removeAll(const QStringList& keys) {
    QFuture<void> done = QtFuture::makeReadyFuture();
    for (const QString& key : keys)
        done = state::then(done, &context_, [this, key](QFuture<void> before) {
            before.waitForFinished();
            return remove(key);
        });
    return done;
}

}  // namespace brivon
