#include "CameraLink.h"

#include "NoCameraLink.h"

namespace brivon {

QFuture<std::optional<QString>> CameraLink::snapshot(const QString&) {
    return QtFuture::makeReadyFuture(std::optional<QString>());
}

QFuture<void> CameraLink::disconnectCamera() {
    return QtFuture::makeReadyFuture();
}

const state::Provider<std::shared_ptr<CameraLink>> cameraLinkProvider{
    "cameraLink", [](state::Ref&) -> std::shared_ptr<CameraLink> { return std::make_shared<NoCameraLink>(); }};

}  // namespace brivon
