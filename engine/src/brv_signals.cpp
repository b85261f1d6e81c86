// Track-signals files: the five analyser signals of an audio file, one frame every 512 samples.
//   0 "BRVS" | 4 version u32 = 1 | 8 frames per second f32 | 12 offset ms f32 | 16 tempo f32 |
//   20 frame count u32 N | 24 N frames of five bytes (level, bass, mid, high, beat); little-endian.
#include "brv_analyser.h"
#include "brv_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace brv {
namespace {

// parse() accepts only this exact number, so a change to the layout needs a new value here and a
// matching reader there.
constexpr uint32_t version = 1;
constexpr std::size_t headerSize = 24;
// Applies to load() alone. At 268435456 bytes it stays below the int32 maximum, which is what lets
// load() pass the size to parse() as an int32.
constexpr long long largestFile = 256LL * 1024 * 1024;

// The base's frames pointer points into bytes, so the vector must not be resized once parse() has
// set that pointer.
struct SignalsData final : brv_signals {
    std::vector<uint8_t> bytes;
};

struct FileCloser {
    void operator()(FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens a file to read only when it is a regular file; the open never waits on a FIFO, and a
// device is never read as data.
File openRegular(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // The check is made on the open descriptor rather than the path, so the file examined is the
    // very one that gets read.
    struct stat info {};
    FILE* file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fdopen(fd, "rb") : nullptr;
    // Once fdopen() succeeds the stream owns the descriptor, so it is closed by hand only when
    // there is no stream.
    if (!file) {
        ::close(fd);
    }
    return File(file);
}

uint8_t quantised(float v) {
    // Written as a negation so that NaN also becomes 0.
    if (!(v >= 0)) {
        return 0;
    }
    if (v > 1) {
        return 255;
    }
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Shifting out one byte at a time, lowest first, gives little-endian output whatever the byte
// order of the host.
void putU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void putF32(uint8_t* at, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(at, bits);
}

uint32_t getU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

float getF32(const uint8_t* at) {
    const uint32_t bits = getU32(at);
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Every frame of the PCM file, or false when the file could not be read to its end.
bool analyse(FILE* pcm, int32_t sampleRate, std::vector<uint8_t>& frames, float& tempo) {
    Analyser analyser(sampleRate);
    frames.reserve(4096 * 5);
    float block[Analyser::hop];
    for (;;) {
        const std::size_t read = std::fread(block, sizeof(float), Analyser::hop, pcm);
        // fread() returns 0 both at the end and on an error; the ferror() call after the loop
        // tells them apart.
        if (read == 0) {
            break;
        }
        // A short last block is padded with silence and still makes a frame: 1000 samples give two
        // frames, the second holding 488 samples and 24 zeros.
        std::fill(block + read, block + Analyser::hop, 0.0f);
        analyser.feed(block, Analyser::hop);
        const brv_audio_state& state = analyser.state();
        // The frame count is later returned as an int32, where negative values mean failure, so it
        // must not pass that range.
        if (frames.size() / 5 >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
            return false;
        }
        for (float v : {state.level, state.bass, state.mid, state.high, state.beat}) {
            frames.push_back(quantised(v));
        }
    }
    // Read after the last block, so the file carries one tempo: the analyser's final estimate.
    tempo = analyser.state().bpm;
    return !std::ferror(pcm);
}

// A name beside the output that no other writer in this process or another one uses.
File createTemporary(const std::string& outPath, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The process id separates processes and the atomic counter separates threads. O_EXCL
        // makes the open fail if the name is already taken, for instance by a file left from an
        // earlier run, and the next attempt uses a new number.
        tempPath = outPath + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (FILE* file = ::fdopen(fd, "wb")) {
                return File(file);
            }
            ::close(fd);
            ::unlink(tempPath.c_str());
            return nullptr;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

bool writeWhole(FILE* file, const std::vector<uint8_t>& frames, int32_t sampleRate, float tempo) {
    uint8_t header[headerSize];
    std::memcpy(header, "BRVS", 4);
    putU32(header + 4, version);
    putF32(header + 8, static_cast<float>(sampleRate) / static_cast<float>(Analyser::hop));
    putF32(header + 12, 0.0f);
    putF32(header + 16, tempo);
    putU32(header + 20, static_cast<uint32_t>(frames.size() / 5));
    struct stat written {};
    // The order matters: fflush() hands the buffered bytes to the kernel before fsync() sends them
    // to disk, and fstat() then confirms the length. Two frames must give 24 + 10 = 34 bytes.
    return std::fwrite(header, 1, headerSize, file) == headerSize &&
           (frames.empty() || std::fwrite(frames.data(), 1, frames.size(), file) == frames.size()) &&
           std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0 && ::fstat(::fileno(file), &written) == 0 &&
           static_cast<size_t>(written.st_size) == headerSize + frames.size();
}

// The rename reaches the disk only with its folder; a file system that cannot sync a folder says
// EINVAL, which leaves nothing to do.
bool syncFolderOf(const char* path) {
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    // "a/b" gives "a", "/b" gives "/", and a bare "b" gives the current folder.
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // errno is examined before close(), which could overwrite it.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

// Returns the number of frames written, or -1. An empty PCM file is no error: it yields a header
// with no frames and the result 0.
int32_t analyseFile(const char* pcmPath, int32_t sampleRate, const char* outPath) {
    if (sampleRate < 1 || !pcmPath || !outPath) {
        return -1;
    }
    std::vector<uint8_t> frames;
    float tempo = 0;
    {
        File pcm = openRegular(pcmPath);
        if (!pcm || !analyse(pcm.get(), sampleRate, frames, tempo)) {
            return -1;
        }
    }
    // Written whole under a temporary name, so a reader never finds a partial file and a failed
    // run leaves the previous file as it was.
    std::string tempPath;
    File out = createTemporary(outPath, tempPath);
    if (!out) {
        return -1;
    }
    const bool written = writeWhole(out.get(), frames, sampleRate, tempo);
    // release() gives up ownership so that the stream is closed once, here, where a late write
    // error can still be seen. It is closed even after a failed write, and the rename happens only
    // if both steps succeeded.
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !closed || std::rename(tempPath.c_str(), outPath) != 0) {
        ::unlink(tempPath.c_str());
        return -1;
    }
    // The new file already stands under outPath at this point; -1 here means the rename is not
    // known to have reached the disk.
    if (!syncFolderOf(outPath)) {
        return -1;
    }
    return static_cast<int32_t>(frames.size() / 5);
}

brv_signals* parse(const uint8_t* bytes, int32_t length) {
    // The length test comes first so that the header reads after it stay inside the buffer; a
    // negative length fails it too.
    if (!bytes || length < static_cast<int32_t>(headerSize) || std::memcmp(bytes, "BRVS", 4) != 0 ||
        getU32(bytes + 4) != version) {
        return nullptr;
    }
    const float framesPerSecond = getF32(bytes + 8);
    const uint32_t count = getU32(bytes + 20);
    // The negated test also rejects NaN. The product is taken in 64 bits because a count of
    // 858993460 times 5 would wrap to 4 in 32 bits and pass. Bytes beyond the last frame are
    // ignored.
    if (!(framesPerSecond > 0) || 5ULL * count > static_cast<uint64_t>(length) - headerSize) {
        return nullptr;
    }
    auto signals = std::make_unique<SignalsData>();
    signals->frames_per_second = framesPerSecond;
    signals->offset_ms = getF32(bytes + 12);
    signals->tempo = getF32(bytes + 16);
    signals->frame_count = count;
    // The frames are copied, so the caller's buffer need not outlive the result.
    signals->bytes.assign(bytes + headerSize, bytes + headerSize + 5ULL * count);
    signals->frames = signals->bytes.data();
    return signals.release();
}

brv_signals* load(const char* path) {
    if (!path) {
        return nullptr;
    }
    File file = openRegular(path);
    if (!file || ::fseeko(file.get(), 0, SEEK_END) != 0) {
        return nullptr;
    }
    const long long size = ::ftello(file.get());
    if (size <= 0 || size > largestFile || ::fseeko(file.get(), 0, SEEK_SET) != 0) {
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return nullptr;
    }
    return parse(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace
}  // namespace brv

extern "C" {

int32_t brv_signals_analyze_file(const char* pcm_path, int32_t sample_rate, const char* out_path) {
    return brv::guarded<int32_t>(-1, [&] { return brv::analyseFile(pcm_path, sample_rate, out_path); });
}

int32_t brv_audio_analyze_file(const char* pcm_path, int32_t sample_rate, const char* out_path) {
    return brv_signals_analyze_file(pcm_path, sample_rate, out_path);
}

brv_signals* brv_signals_parse(const uint8_t* bytes, int32_t length) {
    return brv::guarded<brv_signals*>(nullptr, [&] { return brv::parse(bytes, length); });
}

brv_signals* brv_signals_load(const char* path) {
    return brv::guarded<brv_signals*>(nullptr, [&] { return brv::load(path); });
}

void brv_signals_free(brv_signals* signals) {
    // The cast restores the type parse() allocated, so the vector is destroyed too; the pointer
    // must come from parse or load, or be null.
    delete static_cast<brv::SignalsData*>(signals);
}

// Interpolates the five signals at time t in milliseconds, each as 0..1. Outside the span from the
// first frame to the last, all five are 0.
void brv_signals_at(const brv_signals* signals, float out[5], double t) {
    if (!out) {
        return;
    }
    std::fill(out, out + 5, 0.0f);
    if (!signals || signals->frame_count == 0) {
        return;
    }
    // Position in frames: at 100 frames per second and offset 0, t = 25 gives p = 2.5, halfway
    // between frames 2 and 3.
    const double p = static_cast<double>(signals->frames_per_second) * 0.001 * (t - signals->offset_ms);
    const double last = static_cast<double>(signals->frame_count) - 1;
    // Also catches NaN, and keeps p in a range where the cast to uint32 is defined.
    if (!(p >= 0) || p > last) {
        return;
    }
    const auto i = static_cast<uint32_t>(p);
    const double f = p - i;
    // On the last frame there is no successor, so it is paired with itself.
    const uint32_t j = i + 1 < signals->frame_count ? i + 1 : i;
    const uint8_t* a = signals->frames + 5ULL * i;
    const uint8_t* b = signals->frames + 5ULL * j;
    for (int k = 0; k < 5; ++k) {
        // The bytes are promoted to int, so a falling signal gives a proper negative difference.
        // Bytes 51 and 102 at f = 0.5 give 76.5 / 255 = 0.3.
        out[k] = static_cast<float>((a[k] + (b[k] - a[k]) * f) / 255.0);
    }
}

}  // extern "C"
