/*
 * Carries calls into the engine in two ways: a file analysis binds the engine for that one call,
 * while live reads go through the instance's kept bindings and overwrite its one state record.
 */
#include "BrivonAudio.h"

#include <QFile>

namespace brivon {

const state::Provider<std::shared_ptr<BrivonAudio>> brivonAudioProvider{
    "brivonAudio", [](state::Ref&) { return std::make_shared<BrivonAudio>(); }};

BrivonAudio::BrivonAudio(QString executableFolder) : bindings_(std::move(executableFolder)) {}

int BrivonAudio::analyzeFile(const QString& pcmPath, int sampleRate, const QString& outPath,
                             const QString& executableFolder) {
    // Must outlive the call below, because its destructor closes the library that holds the
    // function.
    BrivonEngineBindings bindings(executableFolder);
    const BrivonEngineBindings::AnalyzeFile analyze = bindings.analyzeFile();
    const QByteArray pcm = QFile::encodeName(pcmPath);
    const QByteArray out = QFile::encodeName(outPath);
    return analyze(pcm.constData(), sampleRate, out.constData());
}

AudioReading BrivonAudio::read(const QString& sourceId) {
    const BrivonEngineBindings::SourceRead readSource = bindings_.sourceRead();
    const QByteArray id = sourceId.toUtf8();
    // The record is copied out below, so the next read may overwrite it.
    readSource(id.constData(), &record_);
    AudioReading reading{.bpm = record_.bpm, .beats = record_.beats, .fresh = record_.fresh != 0};
    for (int band = 0; band < 5; ++band) reading.values[static_cast<std::size_t>(band)] = record_.bands[band];
    return reading;
}

}  // namespace brivon
