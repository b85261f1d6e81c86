#include "BrivonAudio.h"

#include <QFile>

namespace brivon {

const state::Provider<std::shared_ptr<BrivonAudio>> brivonAudioProvider{
    "brivonAudio", [](state::Ref&) { return std::make_shared<BrivonAudio>(); }};

BrivonAudio::BrivonAudio(QString executableFolder) : bindings_(std::move(executableFolder)) {}

int BrivonAudio::analyzeFile(const QString& pcmPath, int sampleRate, const QString& outPath,
                             const QString& executableFolder) {
    BrivonEngineBindings bindings(executableFolder);
    const BrivonEngineBindings::AnalyzeFile analyze = bindings.analyzeFile();
    const QByteArray pcm = QFile::encodeName(pcmPath);
    const QByteArray out = QFile::encodeName(outPath);
    return analyze(pcm.constData(), sampleRate, out.constData());
}

AudioReading BrivonAudio::read(const QString& sourceId) {
    const BrivonEngineBindings::SourceRead readSource = bindings_.sourceRead();
    if (!record_) record_ = std::make_unique<BrvAudioState>();
    const QByteArray id = sourceId.toUtf8();
    readSource(id.constData(), record_.get());
    const BrvAudioState& state = *record_;
    AudioReading reading{.bpm = state.bpm, .beats = state.beats, .fresh = state.fresh != 0};
    for (int band = 0; band < 5; ++band) reading.values[static_cast<std::size_t>(band)] = state.bands[band];
    return reading;
}

}  // namespace brivon
