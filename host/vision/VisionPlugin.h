#pragma once

#include "ChannelWorkPool.h"
#include "RectangleDetector.h"

#include "uiengine/Messenger.h"
#include "uiengine/MethodChannel.h"

#include <QString>

#include <vector>

namespace brivon::host {

// The host's end of "app.brivon/vision": "detectRectangles" answers the rectangles of a photo
// file as a list of quads, each four [x, y] pairs (top-left, top-right, bottom-right,
// bottom-left, y down, normalised to the upright photo), largest first. Detection runs on the
// plugin's own threads; every failure is an empty list.
class VisionPlugin {
public:
    static constexpr int threadCount = 2;
    // The longer side of the picture the detection works on.
    static constexpr int workingSize = 1024;

    explicit VisionPlugin(ui::Messenger hostMessenger);

    // The rectangles of the photo at `path`; empty when there are none or the file cannot be read
    // as a photo.
    static std::vector<RectangleDetector::Quad> detect(const QString& path);

private:
    void handle(const ui::MethodCall& call, const ui::MethodResponder& respond);

    // Outlives the channel's handler.
    ChannelWorkPool workers_;
    ui::MethodChannel channel_;
};

}  // namespace brivon::host
