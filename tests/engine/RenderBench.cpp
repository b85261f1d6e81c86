// CPU frame rendering of a scene file, in milliseconds per frame: on one thread and on every
// processor, with a cold render cache (a new engine each frame) and a warm one; plus the GPU draw
// list of a warm frame. The scene's image and video sources are given to the engine with the
// pixels of their first frame, decoded with FFmpeg.
//
//   engine_render_bench SCENE.json MEDIA_ROOT [--width=1920 --height=1080] [benchmark flags]
#include "brivon_engine.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows are packed without padding, so the stride is width * 4 bytes.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The first picture of an image or video file as packed RGBA, or nothing.
bool decodeFirstFrame(const std::string& path, Picture& out) {
    // A null context makes avformat_open_input allocate one. On failure it frees that itself, so
    // the early return has nothing to release.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    // The guard holds the address of the pointer because avformat_close_input takes a pointer to
    // it and sets it to null.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closeFormat(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        return false;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) {
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> freeContext(&context, avcodec_free_context);
    // The null test comes first, so that a failed allocation doesn't reach the calls that would
    // use the context.
    if (!context || avcodec_parameters_to_context(context, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    // Packets are fed until the decoder gives its first picture. A packet that the decoder refuses
    // or that belongs to another stream is skipped, and each one is unreferenced before the next
    // read.
    while (!got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0) {
            got = avcodec_receive_frame(context, frame) >= 0;
        }
        av_packet_unref(packet);
    }
    if (!got) {
        // A decoder may hold pictures back until it knows that no more input comes. The null
        // packet ends the input, so even a file with a single picture, such as a still image,
        // yields it.
        avcodec_send_packet(context, nullptr);
        got = avcodec_receive_frame(context, frame) >= 0;
    }
    if (got) {
        out.width = frame->width;
        out.height = frame->height;
        // The cast to size_t comes before the multiplications, which keeps a large picture from
        // overflowing int.
        out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
        // Source and target sizes are equal, so this converts the pixel format and resizes
        // nothing.
        SwsContext* scale = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr,
                                           nullptr);
        uint8_t* planes[1] = {out.rgba.data()};
        const int strides[1] = {out.width * 4};
        // A failed conversion, or no converter for this format, turns success into failure.
        // sws_freeContext accepts null, so the next line needs no test.
        got = scale && sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
        sws_freeContext(scale);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return got;
}

// The command line and loadSources fill this once. Afterwards the benchmarks read it each time
// they make an engine.
struct Setup {
    std::string scene;
    std::string mediaRoot;
    int32_t width = 1920;
    int32_t height = 1080;
    std::map<std::string, Picture> sources;
};
Setup setup;

// A warm one-thread frame, remembered so the all-processor run can report its speed-up.
double oneThreadWarmMs = 0;

// The engine comes from a C interface, so the smart pointer needs its destroy function. A
// unique_ptr does not call it for null.
struct EngineDeleter {
    void operator()(brv_engine* e) const { brv_engine_destroy(e); }
};
using Engine = std::unique_ptr<brv_engine, EngineDeleter>;

// Each engine gets the sources again, as they are set per engine. A refused scene ends the
// program, so callers can use the result without a test.
Engine newEngine() {
    Engine engine(brv_engine_create(setup.scene.c_str(), setup.width, setup.height, nullptr));
    if (!engine) {
        std::fprintf(stderr, "[bench] cena recusada: %s\n", brv_last_error());
        std::exit(1);
    }
    brv_engine_set_media_root(engine.get(), setup.mediaRoot.c_str());
    for (const auto& [key, picture] : setup.sources) {
        brv_engine_set_source(engine.get(), key.c_str(), picture.rgba.data(), picture.width, picture.height,
                              picture.width * 4);
    }
    return engine;
}

int32_t allProcessors() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it can't tell the count; one thread is then used.
    return online < 1 ? 1 : static_cast<int32_t>(online);
}

// The time of one frame is measured by hand, so that making an engine for a cold frame is not
// counted. Every frame is at scene time 1'000'000, which leaves the state of the cache as the
// difference between warm and cold.
void render(benchmark::State& state, int32_t threads, bool warm) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(setup.width) * setup.height * 4);
    Engine engine = newEngine();
    brv_engine_set_threads(engine.get(), threads);
    if (warm) {
        // An untimed frame fills the engine's caches first; without it the first measured warm
        // frame would be a cold one.
        brv_engine_render(engine.get(), 1'000'000, pixels.data(), setup.width * 4);
    }
    double total = 0;
    for (auto _ : state) {
        if (!warm) {
            // Assigning destroys the previous engine along with what it had cached. The thread
            // count belongs to the engine and must be set again.
            engine = newEngine();
            brv_engine_set_threads(engine.get(), threads);
        }
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = brv_engine_render(engine.get(), 1'000'000, pixels.data(), setup.width * 4);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != 0) {
            state.SkipWithError("brv_engine_render falhou");
            return;
        }
        // UseManualTime makes the library rely on this value, so each iteration that finishes must
        // report it.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // The mean over this run: 0.5 s over 25 iterations gives 20 ms.
    const double ms = 1000 * total / static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["threads"] = threads;
    if (warm && threads == 1) {
        // The library may call this function several times with growing iteration counts; the last
        // call's mean is the one kept.
        oneThreadWarmMs = ms;
    }
    // With 80 ms on one thread and 20 ms on all, the speed-up is 4. There is none to report on a
    // machine with one processor, or when a filter left out the one-thread run and the remembered
    // time is still 0.
    if (warm && threads > 1 && oneThreadWarmMs > 0) {
        state.counters["speedup"] = oneThreadWarmMs / ms;
    }
}

void drawList(benchmark::State& state) {
    Engine engine = newEngine();
    // The first list is made before timing starts, so the loop measures a warm engine.
    brv_engine_draw_list(engine.get(), 1'000'000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(brv_engine_draw_list(engine.get(), 1'000'000));
    }
}

// A file that can't be opened gives an empty string, which main reports as an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene's image and video keys, as the GPU renderer would ask for them.
void loadSources() {
    // This engine is used only to ask which media the scene needs, so it gets neither sources nor
    // a media root.
    Engine engine(brv_engine_create(setup.scene.c_str(), setup.width, setup.height, nullptr));
    if (!engine) {
        std::fprintf(stderr, "[bench] cena recusada: %s\n", brv_last_error());
        std::exit(1);
    }
    brv_media_need needs[64];
    // The returned count may exceed the room offered, so it is cut to the 64 entries that the
    // array holds.
    const int32_t count = std::min(brv_engine_media_at(engine.get(), 1'000'000, needs, 64), 64);
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = needs[i].key;
        // Keys that start with "text:" name no file under the media root, so there is nothing to
        // decode.
        if (key.rfind("text:", 0) == 0) {
            continue;
        }
        Picture picture;
        if (!decodeFirstFrame(setup.mediaRoot + "/" + key, picture)) {
            std::fprintf(stderr, "[bench] mídia ilegível: %s/%s\n", setup.mediaRoot.c_str(), key.c_str());
            std::exit(1);
        }
        setup.sources.emplace(key, std::move(picture));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark library expects the program's name first, as in a normal argv.
    std::vector<char*> rest{argv[0]};
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The two size options are taken out here, before the general test for "--", which would
        // pass them on to the benchmark library.
        if (arg.rfind("--width=", 0) == 0) {
            setup.width = std::stoi(arg.substr(8));
        } else if (arg.rfind("--height=", 0) == 0) {
            setup.height = std::stoi(arg.substr(9));
        } else if (arg.rfind("--", 0) == 0) {
            rest.push_back(argv[i]);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "uso: %s CENA.json PASTA_DE_MIDIA [--width=N --height=N] [opções do benchmark]\n", argv[0]);
        return 2;
    }
    setup.scene = readText(positional[0]);
    setup.mediaRoot = positional[1];
    if (setup.scene.empty()) {
        std::fprintf(stderr, "[bench] cena vazia ou ilegível: %s\n", positional[0].c_str());
        return 1;
    }
    // This must come before the benchmarks run, because newEngine hands out the sources that it
    // collects.
    loadSources();

    // One thread before all processors, so that the latter can report its speed-up.
    for (const bool warm : {true, false}) {
        for (const bool every : {false, true}) {
            const int32_t threads = every ? allProcessors() : 1;
            const std::string name =
                std::string("RenderFrame/") + (every ? "allcores/" : "1thread/") + (warm ? "warm" : "cold");
            // The lambda copies threads and warm, as it runs long after this loop has ended.
            benchmark::RegisterBenchmark(name.c_str(), [threads, warm](benchmark::State& s) { render(s, threads, warm); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("DrawList/warm", drawList)->Unit(benchmark::kMicrosecond);

    int count = static_cast<int>(rest.size());
    // Initialize removes the flags it knows from the list and lowers the count to match.
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
