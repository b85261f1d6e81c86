#include "DeviceSnapshot.h"

#include "media/BackgroundTask.h"

#include <stdexcept>

namespace brivon {

QFuture<QVariantMap> deviceSnapshot() {
    return failedFuture<QVariantMap>(
        std::make_exception_ptr(std::runtime_error("[analytics] descrição do dispositivo indisponível")));
}

}  // namespace brivon
