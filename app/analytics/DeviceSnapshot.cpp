#include "DeviceSnapshot.h"

#include <QPromise>

#include <stdexcept>

namespace brivon {

QFuture<QVariantMap> deviceSnapshot() {
    QPromise<QVariantMap> promise;
    promise.start();
    promise.setException(
        std::make_exception_ptr(std::runtime_error("[analytics] descrição do dispositivo indisponível")));
    promise.finish();
    return promise.future();
}

}  // namespace brivon
