#include "AudioCapture.h"

#include "brivon_engine.h"

#include <QAudioSource>
#include <QDebug>
#include <QMediaDevices>
#include <QStringList>

namespace brivon::host {

namespace {

QString captureErrorText(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("o aparelho não abriu");
    case QAudio::IOError:
        return QStringLiteral("falha de leitura do aparelho");
    case QAudio::UnderrunError:
        return QStringLiteral("o aparelho não entrega amostras");
    case QAudio::FatalError:
        return QStringLiteral("falha grave do aparelho");
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("a captura parou");
}

}  // namespace

AudioCapture::AudioCapture(std::optional<QString> device, std::vector<AudioInputSource> sources, QObject* parent)
    : QObject(parent), device_(std::move(device)), sources_(std::move(sources)) {}

AudioCapture::~AudioCapture() {
    stop();
}

QString AudioCapture::label() const {
    return device_ ? *device_ : QStringLiteral("padrão");
}

void AudioCapture::start(const QAudioDevice& defaultInput) {
    if (!device_ || (!defaultInput.isNull() && *device_ == QString::fromUtf8(defaultInput.id()))) {
        audioDevice_ = defaultInput;
    } else {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        const auto found = std::find_if(inputs.begin(), inputs.end(),
                                        [&](const QAudioDevice& input) { return QString::fromUtf8(input.id()) == *device_; });
        if (found == inputs.end()) throw AudioCaptureError("aparelho não encontrado: " + device_->toStdString());
        audioDevice_ = *found;
    }
    QAudioFormat format = audioDevice_.preferredFormat();
    const int rate = format.sampleRate();
    channelCount_ = format.channelCount();
    if (audioDevice_.isNull() || rate <= 0 || channelCount_ <= 0) throw AudioCaptureError("sem entrada");
    format.setSampleFormat(QAudioFormat::Float);

    routes_.clear();
    routeNames_.clear();
    for (const AudioInputSource& source : sources_) {
        routeNames_.push_back(source.id.toUtf8());
        brv_audio_source_start(routeNames_.back().constData(), rate);
        routes_.push_back({.id = source.id, .channels = AudioRoute::resolve(source.channels, channelCount_)});
    }
    block_.assign(std::size_t(blockFrames) * std::size_t(channelCount_), 0.0f);
    filledBytes_ = 0;
    source_ = std::make_unique<QAudioSource>(audioDevice_, format);
    open();
    qInfo().noquote() << QStringLiteral("[brivon] entrada de áudio %1: %2 Hz, %3 canais, fontes %4")
                             .arg(label())
                             .arg(rate)
                             .arg(channelCount_)
                             .arg(routesText());
}

void AudioCapture::open() {
    stream_ = source_->start();
    if (!stream_ || source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
        const QString reason = captureErrorText(source_->error());
        source_->stop();
        stream_ = nullptr;
        throw AudioCaptureError(reason.toStdString());
    }
    connect(stream_.data(), &QIODevice::readyRead, this, &AudioCapture::drain);
}

void AudioCapture::restart() {
    if (!source_) throw AudioCaptureError("captura não iniciada");
    if (stream_) disconnect(stream_.data(), nullptr, this, nullptr);
    stream_ = nullptr;
    source_->stop();
    filledBytes_ = 0;
    open();
}

void AudioCapture::stop() {
    if (stream_) disconnect(stream_.data(), nullptr, this, nullptr);
    stream_ = nullptr;
    if (source_) source_->stop();
}

bool AudioCapture::isRunning() const {
    return source_ && stream_ && source_->state() != QAudio::StoppedState;
}

void AudioCapture::drain() {
    if (!stream_) return;
    const qsizetype blockBytes = qsizetype(block_.size() * sizeof(float));
    char* bytes = reinterpret_cast<char*>(block_.data());
    for (;;) {
        const qint64 got = stream_->read(bytes + filledBytes_, blockBytes - filledBytes_);
        if (got <= 0) return;
        filledBytes_ += qsizetype(got);
        if (filledBytes_ < blockBytes) continue;
        filledBytes_ = 0;
        for (std::size_t r = 0; r < routes_.size(); ++r) {
            routes_[r].mix(block_.data(), blockFrames, channelCount_, scratch_);
            brv_audio_source_push(routeNames_[r].constData(), scratch_.data(), blockFrames);
        }
    }
}

QString AudioCapture::routesText() const {
    QStringList parts;
    for (const AudioRoute& route : routes_) {
        QStringList channels;
        for (const int channel : route.channels) channels << QString::number(channel);
        parts << (route.id.isEmpty() ? QStringLiteral("padrão") : route.id) + QStringLiteral("=[") +
                     channels.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace brivon::host
