#include "CameraPanelNotifier.h"

namespace brivon {

const state::NotifierProvider<CameraPanelNotifier> cameraPanelProvider{"cameraPanel"};

}  // namespace brivon
