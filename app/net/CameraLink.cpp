#include "CameraLink.h"

#include "NoCameraLink.h"

namespace brivon {

const state::Provider<std::shared_ptr<CameraLink>> cameraLinkProvider{
    "cameraLink", [](state::Ref&) -> std::shared_ptr<CameraLink> { return std::make_shared<NoCameraLink>(); }};

}  // namespace brivon
