#include "AudioOutputFeed.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brivon {

namespace {

// Deleting a sink runs the event loop (the PulseAudio back end processes events in its
// destructor), so it never happens where the feed goes, which may be inside a state build or a
// destructor: the event loop does it afterwards. One still waiting when the application ends goes
// with the application object.
void deleteFromEventLoop(QAudioSink* sink) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        delete sink;
        return;
    }
    if (sink->thread() == application->thread()) sink->setParent(application);
    sink->deleteLater();
}

}  // namespace

std::optional<AudioOutputFeed::Output> AudioOutputFeed::defaultOutput() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return std::nullopt;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (device.isFormatSupported(format)) return Output{device, format};
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format)) return Output{device, format};
    format = device.preferredFormat();
    if (format.sampleFormat() != QAudioFormat::Float && format.sampleFormat() != QAudioFormat::Int16)
        format.setSampleFormat(QAudioFormat::Int16);
    if (format.channelCount() <= 0 || format.sampleRate() <= 0 || !device.isFormatSupported(format))
        return std::nullopt;
    return Output{device, format};
}

AudioOutputFeed::AudioOutputFeed(const Output& output, Fill fill) : format_(output.format), fill_(std::move(fill)) {
    open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(output.device, output.format);
    sink_->start(this);
}

AudioOutputFeed::~AudioOutputFeed() {
    // Stopping takes the stream off the server at once and ends the pulls from this device.
    sink_->stop();
    deleteFromEventLoop(sink_.release());
}

void AudioOutputFeed::setVolume(double volume) {
    sink_->setVolume(std::clamp(volume, 0.0, 1.0));
}

qint64 AudioOutputFeed::readData(char* data, qint64 maxSize) {
    const int channels = format_.channelCount();
    const int bytesPerSample = format_.bytesPerSample();
    const qint64 frames = maxSize / (channels * bytesPerSample);
    mix_.assign(static_cast<std::size_t>(frames * channels), 0.0f);
    const qint64 latencyUs = sink_ && sink_->bufferSize() > 0 ? format_.durationForBytes(sink_->bufferSize()) : 0;
    fill_(mix_.data(), frames, latencyUs);
    if (format_.sampleFormat() == QAudioFormat::Float) {
        std::memcpy(data, mix_.data(), mix_.size() * sizeof(float));
    } else {
        auto* out = reinterpret_cast<qint16*>(data);
        for (std::size_t i = 0; i < mix_.size(); ++i)
            out[i] = static_cast<qint16>(std::lround(std::clamp(mix_[i], -1.0f, 1.0f) * 32767));
    }
    return frames * channels * bytesPerSample;
}

}  // namespace brivon
