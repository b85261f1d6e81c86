#pragma once

#include "export/VideoExportPlugin.h"
#include "thumbnail/ThumbnailPlugin.h"
#include "vision/VisionPlugin.h"
#include "WaveformPlugin.h"
#include "audio/AudioInputPlugin.h"

#include "uiengine/Messenger.h"

namespace brivon::host {

// The main engine's channels besides display and files, opened in this order when the main
// window starts.
class HostChannels {
public:
    explicit HostChannels(const ui::Messenger& messenger);

private:
    VideoExportPlugin export_;         // "app.brivon/export": the video export writer
    VisionPlugin vision_;              // "app.brivon/vision": rectangle detection
    WaveformPlugin waveform_;          // "app.brivon/waveform": PCM decoding and peaks
    AudioInputPlugin audio_;           // "app.brivon/audio": audio input capture
    ThumbnailPlugin thumbnail_;        // "app.brivon/thumbnail": video thumbnails
};

}  // namespace brivon::host
