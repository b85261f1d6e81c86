#pragma once

#include "NotImplementedChannel.h"
#include "export/VideoExportPlugin.h"
#include "WaveformPlugin.h"
#include "audio/AudioInputPlugin.h"

#include "uiengine/Messenger.h"

namespace brivon::host {

// The main engine's channels besides display and files, opened in this order when the main
// window starts. Each member is where that channel's handler goes: a feature replaces its
// NotImplementedChannel with its own handler class, keeping the order.
class HostChannels {
public:
    explicit HostChannels(const ui::Messenger& messenger);

private:
    VideoExportPlugin export_;         // "app.brivon/export": the video export writer
    NotImplementedChannel vision_;     // "app.brivon/vision": rectangle detection
    WaveformPlugin waveform_;          // "app.brivon/waveform": PCM decoding and peaks
    AudioInputPlugin audio_;           // "app.brivon/audio": audio input capture
    NotImplementedChannel thumbnail_;  // "app.brivon/thumbnail": video thumbnails
};

}  // namespace brivon::host
