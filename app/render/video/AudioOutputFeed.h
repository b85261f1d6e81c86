#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QIODevice>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAudioSink;

namespace brivon {

// A stream to the default audio output that the output pulls from: each pull asks `fill` for
// interleaved float frames in the output's format. Made only when there is an output device, so a
// machine without one plays silently instead of failing. A feed that goes stops its stream at once
// and leaves the sink object to the event loop, whose deletion may run events. UI thread.
class AudioOutputFeed : public QIODevice {
public:
    struct Output {
        QAudioDevice device;
        QAudioFormat format;
    };

    // `mix` holds `frames` × channels zeros; `latencyUs` is how long the output takes to play
    // what is handed to it now.
    using Fill = std::function<void(float* mix, qint64 frames, qint64 latencyUs)>;

    // The default output in its own rate and channels, with float or 16-bit samples; none
    // without a device.
    static std::optional<Output> defaultOutput();

    AudioOutputFeed(const Output& output, Fill fill);
    ~AudioOutputFeed() override;

    // 0..1.
    void setVolume(double volume);
    const QAudioFormat& format() const { return format_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }
    qint64 bytesAvailable() const override { return 1 << 16; }

private:
    QAudioFormat format_;
    Fill fill_;
    std::unique_ptr<QAudioSink> sink_;
    // The float mix of one pull, kept so that pulls do not allocate.
    std::vector<float> mix_;
};

}  // namespace brivon
