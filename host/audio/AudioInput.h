#pragma once

#include "AudioInputDevice.h"
#include "AudioInputSource.h"
#include "MicrophonePermission.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace brivon::host {

class AudioCaptureQueue;

// Live capture from the machine's audio inputs into the engine's live sources. Calls come from
// the main thread; the captures live on a thread of their own with its own event loop, which
// takes one request after the other. Destroying the instance stops every capture and every
// source it started.
class AudioInput {
public:
    using Completion = std::function<void(AudioInputStatuses)>;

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
    QThread thread_;
    AudioCaptureQueue* queue_;
    // Where answers are delivered; gone with the instance, and with it any answer still on its way.
    std::unique_ptr<QObject> mainContext_ = std::make_unique<QObject>();
};

}  // namespace brivon::host
