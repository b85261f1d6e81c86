#pragma once

#include "AudioInputDevice.h"
#include "AudioInputSource.h"
#include "MicrophonePermission.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace brivon::host {

class AudioCaptureQueue;

// Live capture from the machine's audio inputs into the engine's live sources. Calls come from
// the main thread; the captures live on a thread of their own with its own event loop, which
// takes one request after the other. Destroying the instance stops every capture and every
// source it started, waiting at most `stopBound` for that thread.
class AudioInput {
public:
    using Completion = std::function<void(AudioInputStatuses)>;

    // How long the owner's end waits for the capture thread, which waits for a sound server that
    // stopped answering no longer than a capture's start does; past the bound the thread, with its
    // captures and the engine sources they feed, is left to end with the program (which ends
    // without its static objects' teardown, see runHost).
    static constexpr std::chrono::milliseconds stopBound{3000};

    explicit AudioInput(std::shared_ptr<MicrophonePermission> permission = std::make_shared<SystemMicrophonePermission>());
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // The input devices with at least one channel, as the sound server lists them.
    static std::vector<AudioInputDevice> devices();

    // Replaces the wanted sources; `completion` gets the answer per source id on the main thread:
    // {} for an empty list (every capture stopped), "denied" for all without permission, else
    // "ok" or "unavailable" by whether the source's device capture started.
    void setSources(std::vector<AudioInputSource> sources, Completion completion);
    // The engine's input gain; 0 or less counts as 1.
    void setGain(float gain);
    void stopAll();
    // Whether any capture runs.
    bool isRunning() const;

private:
    // Runs `work` on the capture thread and hands its answer to `completion` on the main thread.
    void onQueue(std::function<AudioInputStatuses(AudioCaptureQueue&)> work, Completion completion);

    std::shared_ptr<MicrophonePermission> permission_;
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
    // Owned, unless left behind at the end.
    QThread* thread_ = new QThread;
    AudioCaptureQueue* queue_;
    // Where answers are delivered; gone with the instance, and with it any answer still on its way.
    // Kept with a thread left behind, which may still deliver to it; `ownerAlive_` then drops them.
    std::unique_ptr<QObject> mainContext_ = std::make_unique<QObject>();
    std::shared_ptr<bool> ownerAlive_ = std::make_shared<bool>(true);
};

}  // namespace brivon::host
