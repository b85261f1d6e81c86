#pragma once

#include "AudioInputSource.h"
#include "AudioRoute.h"

#include <QAudioDevice>
#include <QIODevice>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QAudioSource;

namespace brivon::host {

// Why a capture did not start.
class AudioCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One device's capture on the capture thread: Float samples at the device's own rate and channel
// count, cut into blocks of 512 frames, each mixed per route and pushed to its engine source.
class AudioCapture : public QObject {
public:
    static constexpr int blockFrames = 512;

    // `device` none is the system's default input.
    AudioCapture(std::optional<QString> device, std::vector<AudioInputSource> sources, QObject* parent);
    ~AudioCapture() override;

    // Opens the device and starts its sources in the engine; raises AudioCaptureError.
    // `defaultInput` is the current default input.
    void start(const QAudioDevice& defaultInput);
    // Starts a capture that the system stopped again; raises AudioCaptureError.
    void restart();
    // Stops the capture; the engine sources stay.
    void stop();
    bool isRunning() const;

    const std::optional<QString>& device() const { return device_; }
    const std::vector<AudioInputSource>& sources() const { return sources_; }
    // The device's identifier, or "padrão" for the default input.
    QString label() const;

private:
    void open();
    void drain();
    QString routesText() const;

    std::optional<QString> device_;
    std::vector<AudioInputSource> sources_;
    QAudioDevice audioDevice_;
    std::unique_ptr<QAudioSource> source_;
    // What the source's start gave. Qt's sound back end deletes it when the server connection
    // fails, on this thread (the source's own) from a queued call: the guard is cleared first.
    QPointer<QIODevice> stream_;
    std::vector<AudioRoute> routes_;
    // The routes' ids as the engine takes them.
    std::vector<QByteArray> routeNames_;
    int channelCount_ = 0;
    // One block of interleaved frames as it fills, and the mono mix of one route.
    std::vector<float> block_;
    qsizetype filledBytes_ = 0;
    std::vector<float> scratch_ = std::vector<float>(4096, 0.0f);
};

}  // namespace brivon::host
