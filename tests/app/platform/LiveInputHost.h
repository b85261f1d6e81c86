#pragma once

// An engine whose host lists one input device ("usb", "USB") with four channels; made before the
// state that reads its messenger.
#include "HostSide.h"

#include "audio/AudioInputController.h"
#include "uiengine/UiEngine.h"

namespace brivon::testing {

struct LiveInputHost {
    LiveInputHost() {
        audio.answer = [](const ui::MethodCall& call) {
            if (call.method != "devices") return ui::MethodReply::notImplemented();
            return ui::MethodReply::success(ui::ChannelValue::List{
                ui::ChannelValue::Map{{"id", QString("usb")}, {"name", QString("USB")}, {"channels", 4}}});
        };
    }
    ui::UiEngine engine{QStringLiteral("main"), {}};
    HostMethodChannel audio{engine.hostMessenger(), AudioInputController::channelName};
};

}  // namespace brivon::testing
