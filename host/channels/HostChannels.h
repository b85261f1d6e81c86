#pragma once

#include "NotImplementedChannel.h"
#include "export/VideoExportPlugin.h"
#include "thumbnail/ThumbnailPlugin.h"
#include "vision/VisionPlugin.h"
#include "WaveformPlugin.h"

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
    VisionPlugin vision_;              // "app.brivon/vision": rectangle detection
    WaveformPlugin waveform_;          // "app.brivon/waveform": PCM decoding and peaks
    NotImplementedChannel audio_;      // "app.brivon/audio": audio input capture
    ThumbnailPlugin thumbnail_;        // "app.brivon/thumbnail": video thumbnails
};

}  // namespace brivon::host
