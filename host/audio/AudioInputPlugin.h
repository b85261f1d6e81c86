#pragma once

#include "AudioInput.h"

#include "uiengine/Messenger.h"
#include "uiengine/MethodChannel.h"

namespace brivon::host {

// The host's end of "app.brivon/audio": "devices" lists the inputs, "setSources" hands the wanted
// sources to the capture and answers later with its statuses, "setGain" sets the input gain.
// Bad arguments never give an error: sources count as an empty list (which stops the input), the
// gain as 1.
class AudioInputPlugin {
public:
    static constexpr char channelName[] = "app.brivon/audio";

    explicit AudioInputPlugin(ui::Messenger messenger,
                              std::shared_ptr<MicrophonePermission> permission = std::make_shared<SystemMicrophonePermission>());

    // The sources of a "setSources" call: a list of maps, anything else is an empty list.
    static std::vector<AudioInputSource> sourcesFromArguments(const ui::ChannelValue& arguments);
    // The gain of a "setGain" call: a number, else 1.
    static float gainFromArguments(const ui::ChannelValue& arguments);
    static ui::ChannelValue deviceEntries(const std::vector<AudioInputDevice>& devices);

    AudioInput& input() { return input_; }

private:
    void handle(const ui::MethodCall& call, const ui::MethodResponder& respond);

    // Declared first so that it goes last: no call reaches it once the channel is closed.
    AudioInput input_;
    ui::MethodChannel channel_;
};

}  // namespace brivon::host
