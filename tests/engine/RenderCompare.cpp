// Renders a scene file with two builds of the engine, a reference and the one under test, and
// reports how far their CPU frames lie apart: the largest difference of any channel of any pixel
// and how many pixels differ, cold (a new engine's first frame) and warm (its later frames), for
// each thread count. Each library is loaded on its own, so the two never share a symbol. The
// scene's image and video sources get the first picture of their files, decoded by the ffmpeg
// command. Without a reference it only renders, as a steady load for a profiler.
//
//   engine_render_compare SCENE.json MEDIA_ROOT [--reference=OLD.so] [--engine=NEW.so]
//                         [--threads=1,8] [--frames=2] [--width=1920 --height=1080]
//
// Exit status 0 when no channel differs by more than --tolerance (default 1), else 1.
#include "brivon_engine.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows are packed without padding, so a row takes width * 4 bytes.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// What a program writes to its standard output, run without a shell; false unless it exits 0.
bool runProgram(std::vector<std::string> args, std::string& out) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    const pid_t child = fork();
    // The child sends its standard output into the pipe and closes both original ends, as the copy
    // made by dup2 is enough. The argv pointers refer to the strings in args, which live until
    // execvp replaces the process.
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp failed. _exit skips the flushing of output buffers copied from
        // the parent, which would otherwise be written twice; 127 is the shell's usual status for
        // a command not found.
        _exit(127);
    }
    // The parent has to close its writing end, or read would wait forever for an end of file.
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return false;
    }
    char buffer[1 << 16];
    // A read of 0 bytes is the end of the output. An interrupted read is tried again, and any
    // other error ends the loop with what has arrived.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    // Closing before the wait matters if the loop stopped early: a child still writing then gets
    // an error instead of blocking on a full pipe.
    close(pipeEnds[0]);
    int status = 0;
    // The wait is repeated if a signal interrupts it, so that status is filled in before it is
    // read.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first picture of an image or video file as packed RGBA.
bool decodeFirstFrame(const std::string& path, Picture& out) {
    std::string size;
    // ffprobe prints the size as a line such as 1920,1080. It is needed first because raw video
    // carries no dimensions.
    if (!runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                     "csv=p=0", "--", path},
                    size) ||
        std::sscanf(size.c_str(), "%d,%d", &out.width, &out.height) != 2 || out.width < 1 || out.height < 1) {
        return false;
    }
    std::string bytes;
    // The byte count must match the probed size exactly: 1920 x 1080 needs 8,294,400 bytes. A
    // cut-off picture or one of another size is rejected here rather than read with the wrong row
    // length.
    if (!runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                     "rgba", "-"},
                    bytes) ||
        bytes.size() != static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4) {
        return false;
    }
    out.rgba.assign(bytes.begin(), bytes.end());
    return true;
}

// The engine functions a frame needs, bound by name in one loaded library.
struct EngineLibrary {
    void* handle = nullptr;
    // Taking the types from the header keeps these pointers in step with its declarations. It
    // can't check that a loaded library was built with the same signatures.
    decltype(&brv_engine_create) create = nullptr;
    decltype(&brv_engine_destroy) destroy = nullptr;
    decltype(&brv_engine_set_media_root) setMediaRoot = nullptr;
    decltype(&brv_engine_set_source) setSource = nullptr;
    decltype(&brv_engine_set_threads) setThreads = nullptr;
    decltype(&brv_engine_render) render = nullptr;
    decltype(&brv_engine_media_at) mediaAt = nullptr;
    decltype(&brv_last_error) lastError = nullptr;

    bool open(const std::string& path) {
        // RTLD_LOCAL keeps one library's symbols from serving the other, and RTLD_NOW makes an
        // unresolved function fail here rather than in the middle of a frame.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "[compare] biblioteca ilegível: %s\n", dlerror());
            return false;
        }
        const auto bind = [this](auto& fn, const char* name) {
            // The type of the pointer passed in decides the cast, so one lambda serves all the
            // functions.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            return fn != nullptr;
        };
        // Binding stops at the first name not found, which leaves the later pointers null; the
        // library must not be used after a false.
        if (!(bind(create, "brv_engine_create") && bind(destroy, "brv_engine_destroy") &&
              bind(setMediaRoot, "brv_engine_set_media_root") && bind(setSource, "brv_engine_set_source") &&
              bind(setThreads, "brv_engine_set_threads") && bind(render, "brv_engine_render") &&
              bind(mediaAt, "brv_engine_media_at") && bind(lastError, "brv_last_error"))) {
            std::fprintf(stderr, "[compare] função do motor ausente em %s\n", path.c_str());
            return false;
        }
        return true;
    }
};

struct Options {
    std::string scene;
    std::string mediaRoot;
    std::string reference;
    // The build must define this macro as the path of the library to test by default.
    std::string engine = BRIVON_ENGINE_FILE;
    std::vector<int32_t> threads{1, 8};
    int32_t frames = 2;
    int32_t width = 1920;
    int32_t height = 1080;
    int tolerance = 1;
    std::map<std::string, Picture> sources;
};

using Frames = std::vector<std::vector<uint8_t>>;

// `frames` frames of one new engine: the first cold, the others warm.
bool renderFrames(const EngineLibrary& lib, const Options& o, int32_t threads, Frames& out) {
    // Each call starts with a new engine, so nothing cached under one thread count helps the next.
    brv_engine* engine = lib.create(o.scene.c_str(), o.width, o.height, nullptr);
    if (!engine) {
        std::fprintf(stderr, "[compare] cena recusada: %s\n", lib.lastError());
        return false;
    }
    lib.setMediaRoot(engine, o.mediaRoot.c_str());
    for (const auto& [key, picture] : o.sources) {
        // The pixels stay owned by the options, which outlive the engine.
        lib.setSource(engine, key.c_str(), picture.rgba.data(), picture.width, picture.height, picture.width * 4);
    }
    lib.setThreads(engine, threads);
    bool ok = true;
    for (int32_t i = 0; i < o.frames && ok; ++i) {
        std::vector<uint8_t> pixels(static_cast<std::size_t>(o.width) * static_cast<std::size_t>(o.height) * 4);
        // Every frame is drawn at the same scene time, so within one engine the later frames
        // differ from the first only in what has been kept from before.
        ok = lib.render(engine, 1'000'000, pixels.data(), o.width * 4) == 0;
        out.push_back(std::move(pixels));
    }
    // Reached after a failed frame too, so the engine is destroyed either way.
    lib.destroy(engine);
    return ok;
}

// The largest channel difference between two frames and the pixels that differ at all.
struct Difference {
    int largest = 0;
    std::size_t pixels = 0;
};

// Both frames must have the same size, in whole pixels of 4 bytes. For (10, 20, 30, 255) against
// (12, 20, 29, 255) the pixel's difference is 2, the larger of 2 and 1, and it counts as one
// differing pixel.
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int pixel = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // The bytes are widened to int before subtracting, so that a negative difference
            // survives until abs.
            pixel = std::max(pixel, std::abs(int{a[i + k]} - int{b[i + k]}));
        }
        d.largest = std::max(d.largest, pixel);
        d.pixels += pixel > 0 ? 1 : 0;
    }
    return d;
}

std::vector<int32_t> listOf(const std::string& text) {
    std::vector<int32_t> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Values below 1 and text that is no number become 1: "0,x" gives 1 and 1. An empty text
        // gives an empty list, which parse refuses.
        values.push_back(std::max(1, std::atoi(item.c_str())));
    }
    return values;
}

// Options may stand in any order among the two paths, and a repeated one overrides the earlier
// value. Numbers for size and frames are raised to at least 1.
bool parse(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&arg](const char* name) { return arg.substr(std::string(name).size()); };
        if (arg.rfind("--reference=", 0) == 0) {
            o.reference = value("--reference=");
        } else if (arg.rfind("--engine=", 0) == 0) {
            o.engine = value("--engine=");
        } else if (arg.rfind("--threads=", 0) == 0) {
            o.threads = listOf(value("--threads="));
        } else if (arg.rfind("--frames=", 0) == 0) {
            o.frames = std::max(1, std::atoi(value("--frames=").c_str()));
        } else if (arg.rfind("--width=", 0) == 0) {
            o.width = std::max(1, std::atoi(value("--width=").c_str()));
        } else if (arg.rfind("--height=", 0) == 0) {
            o.height = std::max(1, std::atoi(value("--height=").c_str()));
        } else if (arg.rfind("--tolerance=", 0) == 0) {
            o.tolerance = std::atoi(value("--tolerance=").c_str());
        } else {
            // An unknown option lands here as well, so a misspelt one beside the two paths makes
            // three entries and the usage text is shown.
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2 || o.threads.empty()) {
        return false;
    }
    std::ifstream in(positional[0], std::ios::binary);
    o.scene.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    o.mediaRoot = positional[1];
    if (o.scene.empty()) {
        std::fprintf(stderr, "[compare] cena vazia ou ilegível: %s\n", positional[0].c_str());
        return false;
    }
    return true;
}

// The pictures are decoded once, from the needs that the tested engine reports, and both libraries
// later receive the same bytes.
bool loadSources(const EngineLibrary& lib, Options& o) {
    brv_engine* engine = lib.create(o.scene.c_str(), o.width, o.height, nullptr);
    if (!engine) {
        std::fprintf(stderr, "[compare] cena recusada: %s\n", lib.lastError());
        return false;
    }
    brv_media_need needs[64];
    const int32_t count = std::min(lib.mediaAt(engine, 1'000'000, needs, 64), 64);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < count; ++i) {
        // The keys are copied into strings because the engine that reported them is destroyed
        // before they are used.
        keys.emplace_back(needs[i].key);
    }
    lib.destroy(engine);
    for (const std::string& key : keys) {
        Picture picture;
        // Keys that start with "text:" name no file, so they are passed over.
        if (key.rfind("text:", 0) == 0) {
            continue;
        }
        if (!decodeFirstFrame(o.mediaRoot + "/" + key, picture)) {
            std::fprintf(stderr, "[compare] mídia ilegível: %s/%s\n", o.mediaRoot.c_str(), key.c_str());
            return false;
        }
        o.sources.emplace(key, std::move(picture));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "uso: %s CENA.json PASTA_DE_MIDIA [--reference=ANTIGA.so] [--engine=NOVA.so] [--threads=1,8] "
                     "[--frames=2] [--width=N --height=N] [--tolerance=1]\n",
                     argv[0]);
        // Status 2 marks a run that could not be carried out, which keeps it apart from 1 for
        // frames that differ too much.
        return 2;
    }
    EngineLibrary tested;
    EngineLibrary reference;
    // The order matters: loadSources calls through the tested library, so that must be open first.
    // The reference is opened only when one was named.
    if (!tested.open(o.engine) || (!o.reference.empty() && !reference.open(o.reference)) || !loadSources(tested, o)) {
        return 2;
    }
    int largest = 0;
    for (const int32_t threads : o.threads) {
        Frames mine;
        if (!renderFrames(tested, o, threads, mine)) {
            return 2;
        }
        // Without a reference the frames are dropped after rendering, and largest stays 0.
        if (o.reference.empty()) {
            continue;
        }
        Frames theirs;
        if (!renderFrames(reference, o, threads, theirs)) {
            return 2;
        }
        // Both lists hold the same number of frames, since each successful renderFrames call makes
        // exactly as many as the options ask for. Index 0 is the cold one in both.
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const Difference d = compare(mine[i], theirs[i]);
            largest = std::max(largest, d.largest);
            std::printf("%d thread(s), quadro %zu (%s): maior diferença %d, %zu de %zu pixels diferem\n", threads,
                        i + 1, i == 0 ? "frio" : "quente", d.largest, d.pixels, mine[i].size() / 4);
        }
    }
    if (!o.reference.empty()) {
        std::printf("maior diferença em todos os quadros: %d (tolerância %d)\n", largest, o.tolerance);
    }
    // The worst frame of all thread counts decides: with a tolerance of 1, a single channel off by
    // 2 is enough for status 1.
    return largest <= o.tolerance ? 0 : 1;
}
