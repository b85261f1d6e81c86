#pragma once

#include "NativeExportRender.h"
#include "uiengine/Messenger.h"
#include "uiengine/MethodChannel.h"

#include <QString>

#include <memory>
#include <vector>

namespace brivon::host {

// The host's end of "app.brivon/export": one export at a time, written into a temporary file
// beside the chosen path and moved there once complete. "start" opens it, then the app sends
// its own frames ("appendFrame") or has the host draw every frame from the scene
// ("renderNative", reporting "progress"), and ends with "finish" (the audio clips mixed in) or
// "cancel". Calls are answered on the main thread, errors with a short code (a failure's kind
// where it has one: "codecSize" for a side beyond the codec's largest) and a Portuguese message; the waiting, drawing, mixing and encoding run on each export's own threads.
class VideoExportPlugin {
public:
    static constexpr char channelName[] = "app.brivon/export";
    static constexpr int minSize = 16;
    static constexpr int maxFps = 240;

    // `writerWait`: how long a frame may wait for the encoder before the export fails; tests on a
    // busy machine give more.
    explicit VideoExportPlugin(ui::Messenger hostMessenger,
                               std::chrono::milliseconds writerWait = NativeExportRender::writerWait);
    // Cancels every export still running and waits for its threads.
    ~VideoExportPlugin();
    VideoExportPlugin(const VideoExportPlugin&) = delete;
    VideoExportPlugin& operator=(const VideoExportPlugin&) = delete;

    // "bitrate" below 1: the larger of width × height × 6 and 4,000,000 bits per second.
    static qint64 automaticBitrate(qint64 width, qint64 height);

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    void handle(const ui::MethodCall& call, const ui::MethodResponder& respond);
    void start(const ui::ChannelValue& arguments, const ui::MethodResponder& respond);
    void appendFrame(const ui::ChannelValue& arguments, const ui::MethodResponder& respond);
    void renderNative(const ui::ChannelValue& arguments, const ui::MethodResponder& respond);
    void finish(const ui::MethodResponder& respond);
    // Stops the export's waits at once; its writer and file go once its running work is over.
    void abandon(const SessionPtr& session);
    // No longer the current export; kept until its running work is over.
    void detach(const SessionPtr& session);
    // After a piece of an export's work: the writer and file go when it was abandoned meanwhile.
    void workDone(const SessionPtr& session);
    // Runs `work` on the export's thread, then `done` on the main thread unless the plugin is gone.
    void runFor(const SessionPtr& session, std::function<void()> work, std::function<void()> done);

    ui::MethodChannel channel_;
    const std::chrono::milliseconds writerWait_;
    SessionPtr session_;
    // Abandoned exports whose work still runs.
    std::vector<SessionPtr> retiring_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brivon::host
