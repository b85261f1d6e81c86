#pragma once

#include "storage/SecureStore.h"

#include <QPromise>

namespace brivon::testing {

// A Secret Service that cannot be reached: the station's code then holds for this run only.
class UnreachableSecureStore : public SecureStore {
public:
    QFuture<std::optional<QString>> read(const QString&) override { return fail<std::optional<QString>>(); }
    QFuture<void> write(const QString&, const QString&) override { return fail<void>(); }
    QFuture<void> remove(const QString&) override { return fail<void>(); }

private:
    template <class T>
    static QFuture<T> fail() {
        QPromise<T> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(SecureStoreUnavailable("[secure] sem serviço")));
        promise.finish();
        return promise.future();
    }
};

}  // namespace brivon::testing
