#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace brivon {

// The engine's live analysis state as brv_audio_source_read fills it (32 bytes).
struct BrvAudioState {
    float bands[5];
    float bpm;
    std::uint32_t beats;
    std::int32_t fresh;
};
static_assert(sizeof(BrvAudioState) == 32);

// The engine library cannot be opened or lacks a function; the message is for developers.
class EngineBindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two engine functions the app calls, bound by name at their first call and kept: from the
// library that BRIVON_ENGINE_LIB names when it is set and not empty (nothing else is tried), else
// from libbrivon_engine.so in the executable's folder, else from the running process (the host
// exports them). Only absolute paths are opened, so the working directory never decides which
// code runs. One instance per UI engine and per background worker; not shared between threads.
class BrivonEngineBindings {
public:
    using AnalyzeFile = std::int32_t (*)(const char* pcmPath, std::int32_t sampleRate, const char* outPath);
    using SourceRead = void (*)(const char* sourceId, BrvAudioState* state);

    static constexpr char libraryVariable[] = "BRIVON_ENGINE_LIB";
    static constexpr char libraryFileName[] = "libbrivon_engine.so";

    // `executableFolder`: where the installed engine library is looked for; empty means the
    // folder of the running executable.
    explicit BrivonEngineBindings(QString executableFolder = {});
    ~BrivonEngineBindings();
    BrivonEngineBindings(const BrivonEngineBindings&) = delete;
    BrivonEngineBindings& operator=(const BrivonEngineBindings&) = delete;

    // Each raises EngineBindingError when the library or the function cannot be had; a failed
    // open is tried again at the next call.
    AnalyzeFile analyzeFile();
    SourceRead sourceRead();

    // Where the functions come from once the library is open: its absolute path, or empty for the
    // running process.
    const QString& origin() const { return origin_; }

private:
    void* symbol(const char* name);
    void open();

    QString executableFolder_;
    void* library_ = nullptr;
    QString origin_;
    AnalyzeFile analyzeFile_ = nullptr;
    SourceRead sourceRead_ = nullptr;
};

}  // namespace brivon
