#pragma once

#include "AudioInputSource.h"
#include "AudioRoute.h"
#include "PulseSourceList.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

struct pa_stream;

namespace brivon {
class PulseConnection;
}

namespace brivon::host {

// Why a capture did not start.
class AudioCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One source's capture, a record stream of libpulse: Float samples at the source's own rate and
// channel count, cut into blocks of 512 frames, each mixed per route and pushed to its engine
// source on libpulse's thread. Made, restarted and stopped on the capture thread; none of these
// waits for a server that stopped answering longer than `answerWait`.
class AudioCapture {
public:
    static constexpr int blockFrames = 512;
    // How long a start waits for the server to open the stream.
    static constexpr std::chrono::milliseconds answerWait{2000};

    // `device` none is the system's default input.
    AudioCapture(std::optional<QString> device, std::vector<AudioInputSource> sources, PulseConnection& connection);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Records `source` and starts the sources in the engine; raises AudioCaptureError.
    void start(const PulseSource& source);
    // Starts a capture that the server stopped again; raises AudioCaptureError.
    void restart();
    // Stops the capture; the engine sources stay.
    void stop();
    bool isRunning() const;

    const std::optional<QString>& device() const { return device_; }
    const std::vector<AudioInputSource>& sources() const { return sources_; }
    // The device's identifier, or "padrão" for the default input.
    QString label() const;

private:
    enum class StreamState { opening, running, ended };

    void open();
    void close();
    void setState(StreamState state);
    // These run on libpulse's thread under its loop's lock.
    void streamStateChanged();
    void drain();
    QString routesText() const;

    std::optional<QString> device_;
    std::vector<AudioInputSource> sources_;
    PulseConnection& connection_;
    PulseSource source_;
    // Touched under the loop's lock only.
    pa_stream* stream_ = nullptr;
    std::vector<AudioRoute> routes_;
    // The routes' ids as the engine takes them.
    std::vector<QByteArray> routeNames_;
    // One block of interleaved frames as it fills, and the mono mix of one route.
    std::vector<float> block_;
    std::size_t filledBytes_ = 0;
    std::vector<float> scratch_ = std::vector<float>(4096, 0.0f);

    mutable std::mutex stateLock_;
    std::condition_variable stateChanged_;
    StreamState state_ = StreamState::ended;
    QString failure_;
};

}  // namespace brivon::host
