#pragma once

#include "AudioInputSource.h"

#include "PulseSourceList.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon::host {

class AudioCapture;
class PulseSourceWatch;

// The captures and the wanted sources, owned by the capture thread: every method runs there.
class AudioCaptureQueue : public QObject {
public:
    // The engine keeps this many live sources, with ids of at most this many UTF-8 bytes.
    static constexpr int engineSlots = 16;
    static constexpr int engineIdBytes = 63;
    // How long after an apply the captures the system stopped meanwhile are started again.
    static constexpr std::chrono::milliseconds defaultRestartDelay{400};
    // How long a request waits for the sound server to list its sources.
    static constexpr std::chrono::milliseconds serverAnswerWait{2000};
    // How often a sound server that went away is looked for.
    static constexpr std::chrono::milliseconds defaultServerRetry{1000};

    // Follows the server's sources and default from the start; made on the capture thread or
    // moved there before its first request.
    explicit AudioCaptureQueue(std::shared_ptr<std::atomic<int>> running,
                               std::chrono::milliseconds restartDelay = defaultRestartDelay,
                               std::chrono::milliseconds serverRetry = defaultServerRetry);
    ~AudioCaptureQueue() override;

    // Replaces every capture with one per device of `sources`; the answer per source id.
    AudioInputStatuses apply(std::vector<AudioInputSource> sources);
    // Stops every capture and every engine source of the wanted list.
    void stopAllNow();
    // Runs `work` now, or after the request running now when it comes in the middle of one (a
    // request that runs this thread's events would otherwise let the next run inside it). Requests
    // keep their order.
    void whenSettled(std::function<void()> work);

private:
    // The source a capture of `device` (none: no default) records; raises AudioCaptureError.
    PulseSource sourceOf(const std::optional<QString>& device) const;
    void tearDownCaptures();
    void checkDevices();
    void restartStopped();
    void configurationChanged();
    void countRunning();

    // A request is running; those that come meanwhile wait here.
    bool busy_ = false;
    std::deque<std::function<void()>> waiting_;
    std::vector<std::unique_ptr<AudioCapture>> captures_;
    std::vector<AudioInputSource> wanted_;
    // Invalid until the first apply.
    QElapsedTimer lastApply_;
    bool restartPending_ = false;
    PulseSourceWatch* server_ = nullptr;
    // What the last apply found; a list that differs from it asks for a restart until one runs.
    PulseSourceList appliedOn_;
    std::shared_ptr<std::atomic<int>> running_;
    std::chrono::milliseconds restartDelay_;
};

}  // namespace brivon::host
