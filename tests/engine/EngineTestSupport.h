/*
 * Support code for tests that drive the engine through its C interface. Handles that the interface
 * hands out are wrapped in unique_ptr types whose deleters call the matching destroy or free
 * function, so a test that ends early still gives them back. Input files are made here too: times
 * from every go into kicks, its samples go to writePcm, and the bytes of signalsFile go to
 * writeBytes, with TempDir supplying the paths.
 */
#pragma once

#include "brivon_engine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace brv_test {

struct EngineDeleter {
    void operator()(brv_engine* e) const { brv_engine_destroy(e); }
};
struct SceneDeleter {
    void operator()(brv_scene* s) const { brv_scene_free(s); }
};
struct SignalsDeleter {
    void operator()(brv_signals* s) const { brv_signals_free(s); }
};
struct AudioDeleter {
    void operator()(brv_audio* a) const { brv_audio_destroy(a); }
};
struct CacheDeleter {
    void operator()(brv_cache* c) const { brv_cache_free(c); }
};
using Engine = std::unique_ptr<brv_engine, EngineDeleter>;
using Scene = std::unique_ptr<brv_scene, SceneDeleter>;
using Signals = std::unique_ptr<brv_signals, SignalsDeleter>;
using Audio = std::unique_ptr<brv_audio, AudioDeleter>;
using Cache = std::unique_ptr<brv_cache, CacheDeleter>;

// The parser's error text stays in the local buffer and is dropped; a caller sees failure as an
// empty Scene, for which unique_ptr runs no deleter.
inline Scene parse(const std::string& json) {
    char error[256] = {0};
    return Scene(brv_scene_parse(json.c_str(), error, sizeof error));
}

// The output argument comes before the size here but last in the C call, so a test that sets a
// size must also pass an output or nullptr.
inline Engine engineFor(const std::string& json, const char* output = nullptr, int32_t w = 640, int32_t h = 360) {
    return Engine(brv_engine_create(json.c_str(), w, h, output));
}

// A live source that is stopped however the test ends, so no test leaves a slot taken.
class LiveSource {
public:
    // The name is copied before the start call, and the destructor stops the source by that same
    // copy, so the caller's string may be gone by then.
    LiveSource(const std::string& name, int32_t rate) : name_(name) { brv_audio_source_start(name_.c_str(), rate); }
    ~LiveSource() { brv_audio_source_stop(name_.c_str()); }
    // A copy would stop the same name a second time, perhaps while the first object still relies
    // on it.
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brv-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string that ends
        // in them. Aborting on failure means path_ is never left empty for the destructor to act
        // on.
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        path_ = pattern;
    }
    ~TempDir() {
        // With an error_code, remove_all reports file errors through it instead of throwing, and
        // an exception leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Joins the path without creating anything. An absolute name would replace the folder
    // altogether, so pass relative names.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::string& path, const void* data, std::size_t size) {
    // The stream closes when the function returns, so the file can be read straight afterwards.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void writePcm(const std::string& path, const std::vector<float>& samples) {
    writeBytes(path, samples.data(), samples.size() * sizeof(float));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Copies the bit pattern, not the value: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
inline void putF32(std::vector<uint8_t>& out, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    putU32(out, bits);
}

// A track-signals file; frames holds five bytes a frame.
inline std::vector<uint8_t> signalsFile(float fps, float offset, float tempo, const std::vector<uint8_t>& frames,
                                        uint32_t version = 1) {
    // The header takes 24 bytes: four letters, the version, three floats and the frame count. The
    // count is rounded down while the frame bytes are appended whole, so 12 bytes of frames give a
    // count of 2 and two bytes left over, which lets a test build a file of uneven length.
    std::vector<uint8_t> out{'B', 'R', 'V', 'S'};
    putU32(out, version);
    putF32(out, fps);
    putF32(out, offset);
    putF32(out, tempo);
    putU32(out, static_cast<uint32_t>(frames.size() / 5));
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// A quiet high tone under bass kicks (100 Hz bursts of 60 ms) at the given times: the tone keeps
// the analyser out of silence between kicks, as music does.
inline std::vector<float> kicks(int32_t rate, double seconds, const std::vector<double>& at) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        out[i] = static_cast<float>(0.01 * std::sin(2 * std::numbers::pi * 5000 * t));
    }
    // Bursts are added to the tone, so separate kicks peak near 0.91 while overlapping ones add
    // up. At 48000 Hz a burst is 2880 samples, six whole cycles, and so ends close to zero. One
    // that runs past the end is cut off. Start times must not be negative, as they are converted
    // to an unsigned index.
    for (double start : at) {
        const auto first = static_cast<std::size_t>(start * rate);
        const auto length = static_cast<std::size_t>(0.06 * rate);
        for (std::size_t k = 0; k < length && first + k < out.size(); ++k) {
            const double t = static_cast<double>(k) / rate;
            out[first + k] += static_cast<float>(0.9 * std::sin(2 * std::numbers::pi * 100 * t));
        }
    }
    return out;
}

// Multiplies instead of adding up, so rounding does not build up: every(0.5, 4) gives 0.2, 0.7,
// 1.2 and 1.7. A count of zero gives no times.
inline std::vector<double> every(double interval, int count, double first = 0.2) {
    std::vector<double> at;
    for (int i = 0; i < count; ++i) {
        at.push_back(first + i * interval);
    }
    return at;
}

}  // namespace brv_test
