#pragma once

#include "AudioInputSource.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAudioDevice;
class QMediaDevices;
class QTimer;

namespace brivon::host {

class AudioCapture;
class PulseDefaultSource;

// The captures and the wanted sources, owned by the capture thread: every method runs there.
class AudioCaptureQueue : public QObject {
public:
    // The engine keeps this many live sources, with ids of at most this many UTF-8 bytes.
    static constexpr int engineSlots = 16;
    static constexpr int engineIdBytes = 63;
    // How long after an apply the captures the system stopped meanwhile are started again.
    static constexpr std::chrono::milliseconds defaultRestartDelay{400};
    // How often the input list is compared with the one the captures were built on.
    static constexpr std::chrono::milliseconds defaultWatchInterval{250};
    // How long a capture of the default input waits for the sound server to name its default.
    static constexpr std::chrono::milliseconds serverAnswerWait{2000};
    // How often a sound server that went away is looked for. Qt's back end looks for it once, 3 s
    // after losing it: a capture that follows the server's return then finds Qt connected again.
    static constexpr std::chrono::milliseconds defaultServerRetry{5000};

    explicit AudioCaptureQueue(std::shared_ptr<std::atomic<int>> running,
                               std::chrono::milliseconds restartDelay = defaultRestartDelay,
                               std::chrono::milliseconds watchInterval = defaultWatchInterval,
                               std::chrono::milliseconds serverRetry = defaultServerRetry);
    ~AudioCaptureQueue() override;

    // Starts watching the device list; call once on the capture thread. Qt 6.4 never signals a
    // change of the inputs over PulseAudio, though it keeps its list current: the list is also
    // read every `watchInterval` while sources are wanted.
    void watchDevices();
    // Replaces every capture with one per device of `sources`; the answer per source id.
    AudioInputStatuses apply(std::vector<AudioInputSource> sources);
    // Stops every capture and every engine source of the wanted list.
    void stopAllNow();
    // Runs `work` now, or after the request running now when it comes in the middle of one: Qt's
    // sound back end handles this thread's events while it closes a capture, so a request queued
    // behind another could otherwise run inside it. Requests keep their order.
    void whenSettled(std::function<void()> work);

private:
    // The inputs and the default input, as far as the captures depend on them.
    struct DeviceList {
        QStringList inputs;
        QString defaultInput;
        // The server's own default; none while the server is out of reach, so that losing the
        // server and finding it again are changes too.
        std::optional<QString> serverDefault;

        bool operator==(const DeviceList&) const = default;
        static DeviceList current(const std::optional<QString>& serverDefault);
    };

    // The server's default source `serverDefault` as Qt lists it; Qt's own choice without it.
    static QAudioDevice defaultInput(const std::optional<QString>& serverDefault);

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
    QMediaDevices* devices_ = nullptr;
    QTimer* watch_ = nullptr;
    PulseDefaultSource* serverDefault_ = nullptr;
    // What the last apply found; a list that differs from it asks for a restart until one runs.
    DeviceList appliedOn_;
    std::shared_ptr<std::atomic<int>> running_;
    std::chrono::milliseconds restartDelay_;
    std::chrono::milliseconds watchInterval_;
};

}  // namespace brivon::host
