/*
 * The base answers of a link that cannot reach a camera: connecting yields the closed error, a
 * snapshot yields none, and each future is already finished.
 */
#include "CameraLink.h"

#include "StationProtocol.h"

namespace brivon {

QFuture<std::optional<QString>> CameraLink::connectCamera(const FoundStation&, const QString&) {
    return QtFuture::makeReadyFuture(std::optional<QString>(station::errors::closed));
}

QFuture<std::optional<QString>> CameraLink::snapshot(const QString&) {
    return QtFuture::makeReadyFuture(std::optional<QString>());
}

QFuture<void> CameraLink::disconnectCamera() {
    return QtFuture::makeReadyFuture();
}

}  // namespace brivon
