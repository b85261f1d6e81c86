#pragma once

#include "AudioReading.h"
#include "BrivonEngineBindings.h"
#include "state/Provider.h"

#include <QString>

#include <memory>

namespace brivon {

// The app's calls into the engine's audio functions. Offline analysis binds the engine afresh on
// the thread that runs it; live reads use the UI engine's own bindings and one state record that
// every read reuses, so an instance belongs to one UI engine and its UI thread.
class BrivonAudio {
public:
    explicit BrivonAudio(QString executableFolder = {});

    // The engine's analysis of a raw PCM file into a track-signals file: the number of frames
    // written, or -1. Raises EngineBindingError when the engine cannot be bound.
    static int analyzeFile(const QString& pcmPath, int sampleRate, const QString& outPath,
                           const QString& executableFolder = {});

    // The live source's current state ("" is the default input): all zeros and not fresh for a
    // source the engine does not know. Raises EngineBindingError.
    AudioReading read(const QString& sourceId);

    const BrivonEngineBindings& bindings() const { return bindings_; }

private:
    BrivonEngineBindings bindings_;
    BrvAudioState record_{};
};

// The UI engine's one BrivonAudio.
extern const state::Provider<std::shared_ptr<BrivonAudio>> brivonAudioProvider;

}  // namespace brivon
