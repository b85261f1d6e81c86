#include "AudioOutputFeed.h"

#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brivon {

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
    sink_->stop();
    sink_.reset();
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
