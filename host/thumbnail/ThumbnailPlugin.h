#pragma once

#include "ChannelWorkPool.h"

#include "uiengine/Messenger.h"
#include "uiengine/MethodChannel.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace brivon::host {

// The host's end of "app.brivon/thumbnail": "thumbnail" answers a JPEG still of a video file, or
// null when none can be had. The frame is taken on the plugin's own threads from a tenth of the
// way in, stood upright and fitted into a square of the asked width; the app keeps the pictures.
class ThumbnailPlugin {
public:
    static constexpr int defaultWidth = 320;
    static constexpr int jpegQuality = 80;
    // The earliest time a frame is asked for.
    static constexpr double earliestSeconds = 0.1;
    static constexpr int threadCount = 2;

    explicit ThumbnailPlugin(ui::Messenger hostMessenger);

    // JPEG bytes of the frame near frameTime() of the video at `path`, upright and scaled down to
    // fit `width` × `width`; empty when the file is no readable video or the picture cannot be
    // encoded. Only regular files are opened.
    static QByteArray thumbnail(const QString& path, int width);
    static QByteArray jpeg(const QImage& picture);
    // The time of the frame for a video of that duration in seconds (0 or less: unknown).
    static double frameTime(double duration);
    // A whole number of at least 1, else defaultWidth.
    static int requestedWidth(const ui::ChannelValue& width);

private:
    void handle(const ui::MethodCall& call, const ui::MethodResponder& respond);

    // Outlives the channel's handler.
    ChannelWorkPool workers_;
    ui::MethodChannel channel_;
};

}  // namespace brivon::host
