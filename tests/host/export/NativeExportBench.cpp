// Native export of a scene, as the export channel's "renderNative" runs it: every frame drawn by
// the host compositor and encoded, 10 s at 1920 × 1080 and 30 fps by default, in each codec.
// Each video layer is given a clip over the whole export, so that every frame decodes the next
// video frame. In one run it times, with wall time and user + system CPU of the whole process:
//   - the drawing alone (the frames kept as the encoder takes them, converted as the writer converts
//     them but untimed: yuv420p, and 10-bit 4:2:2 for ProRes);
//   - for each codec, the encoder alone on those frames, with the export's encoder settings;
//   - for each codec, the native export itself;
// and prints "native export ÷ encoder alone" and "native ÷ max(encoder alone, drawing alone)".
// Each is measured --rounds times (3 by default; per codec the encoder alone and the export take
// turns) and the ratios are those of the medians: one measurement moves by 10 to 20 % from run to
// run on a shared machine.
//   native_export_bench SCENE.json MEDIA_ROOT [--seconds=10] [--width=1920] [--height=1080]
//                       [--fps=30] [--codecs=h264,hevc,prores] [--frames=DIR] [--keep=DIR]
//                       [--render-only] [--layer=ID,...] [--rounds=3] [--stand-in=MS,...]
// With --frames it also saves the frames at 0, 5 and 9.9 s as PNG into DIR; --keep keeps the
// exported files in DIR; --render-only times the drawing alone; --layer keeps only the layers
// named. A scene whose image or video files are not under MEDIA_ROOT is refused, with their names:
// drawn without them, its figures would look better than the export's. --stand-in also times, for
// each MS, the export with its drawing stood in for: each frame copied from one drawn beforehand
// and MS ms of CPU of integer arithmetic (without the drawing's memory traffic) spread over the
// drawing's threads in 16 pieces, as its bands are; it shows how much drawing beside the encoder
// the machine allows. The drawn frames are all held in memory besides the converted ones: about
// 20 MB a frame at 1080p with every codec, 6 GB for the default 10 s.
#include "export/NativeExportRender.h"
#include "export/VideoWriter.h"
#include "export/YuvConversion.h"
#include "native/NativeCompositor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <sys/resource.h>
#include <ctime>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace brivon;
using namespace brivon::host;

namespace {

// The bit rates the export dialog's default quality (0.6) gives.
qint64 bitrateOf(const QString& codec, int width, int height, int fps) {
    if (codec == u"prores") return 0;
    const double f = codec == u"hevc" ? 0.65 : 1.0;
    return static_cast<qint64>(std::llround(double(width) * height * fps * (0.6 * 0.2 + 0.05) * f));
}

Json withVideoClips(Json scene, qint64 lengthMs) {
    for (Json& layer : scene["mappings"]) {
        const Json& paint = layer["paint"];
        if (paint.value("type", "") != "video") continue;
        layer["clips"] = Json::array({Json{{"id", "bench"}, {"startMs", 0}, {"lengthMs", lengthMs}, {"paint", paint}}});
    }
    return scene;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time and user + system CPU of the whole process over a stretch of work.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

template <class Work>
Cost measure(Work work) {
    QElapsedTimer timer;
    const double cpu = cpuSeconds();
    timer.start();
    work();
    return {static_cast<double>(timer.nsecsElapsed()) / 1e9, cpuSeconds() - cpu};
}

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

FramePtr frameOf(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

// The picture converted as the writer converts it.
FramePtr converted(const QImage& picture, AVPixelFormat format) {
    FramePtr frame = frameOf(format, picture.width(), picture.height());
    if (!frame || !yuvConversion::toFrame(picture, frame.get())) return nullptr;
    return frame;
}

// The frames encoded with the export's encoder settings, the packets dropped; false on failure.
bool encodeAlone(const QString& codec, const std::vector<FramePtr>& frames, int width, int height, int fps) {
    const char* name = codec == u"prores" ? "prores_ks" : codec == u"hevc" ? "libx265" : "libx264";
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) return false;
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    context->width = width;
    context->height = height;
    context->time_base = AVRational{1, 1000};
    context->framerate = AVRational{fps, 1};
    context->sample_aspect_ratio = AVRational{1, 1};
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    context->thread_count = 0;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (codec == u"prores") {
        context->pix_fmt = AV_PIX_FMT_YUV422P10LE;
        av_dict_set(&options, "profile", "standard", 0);
    } else {
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->bit_rate = bitrateOf(codec, width, height, fps);
        av_dict_set(&options, "preset", "veryfast", 0);
        if (codec == u"h264") av_dict_set(&options, "profile", "high", 0);
        if (codec == u"hevc") av_dict_set(&options, "x265-params", "log-level=error", 0);
    }
    const int opened = avcodec_open2(context, encoder, &options);
    av_dict_free(&options);
    bool ok = opened >= 0;
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(context, packet) >= 0) av_packet_unref(packet);
    };
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        frames[i]->pts = NativeExportRender::frameTimeMs(static_cast<qint64>(i), fps);
        frames[i]->color_primaries = AVCOL_PRI_BT709;
        frames[i]->color_trc = AVCOL_TRC_BT709;
        frames[i]->colorspace = AVCOL_SPC_BT709;
        frames[i]->color_range = AVCOL_RANGE_MPEG;
        ok = avcodec_send_frame(context, frames[i].get()) >= 0;
        drain();
    }
    if (ok) {
        avcodec_send_frame(context, nullptr);
        drain();
    }
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return ok;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// `ms` of CPU of integer arithmetic, without memory traffic, in 16 pieces on the worker threads.
void keepBusy(double ms) {
    if (!(ms > 0)) return;
    std::vector<double> pieces(16, ms / 16 / 1000);
    QtConcurrent::blockingMap(pieces, [](double& seconds) {
        const double until = threadCpuSeconds() + seconds;
        quint32 value = 1;
        // The clock read seldom: each reading is a call into the kernel.
        while (threadCpuSeconds() < until)
            for (int i = 0; i < 20000; ++i) value = value * 1664525u + 1013904223u;
        // Kept, so that the compiler does not leave the arithmetic out.
        seconds = value;
    });
}

// The export's writer fed as the export feeds it, each frame copied from `drawn` after `busyMs`
// of arithmetic; false on failure.
bool standInExport(VideoWriter& writer, const std::vector<QImage>& drawn, double busyMs, int fps) {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        VideoWriter::Outcome outcome = VideoWriter::Outcome::accepted;
        std::optional<QImage> buffer = writer.takeBuffer(deadline, &outcome);
        if (!buffer || buffer->sizeInBytes() != drawn[i].sizeInBytes()) return false;
        std::memcpy(buffer->bits(), drawn[i].constBits(), static_cast<std::size_t>(drawn[i].sizeInBytes()));
        keepBusy(busyMs);
        const qint64 timeMs = NativeExportRender::frameTimeMs(static_cast<qint64>(i), fps);
        if (writer.append(*buffer, timeMs, deadline, true) != VideoWriter::Outcome::accepted) return false;
    }
    return true;
}

void print(const char* what, const Cost& cost, qint64 frames) {
    std::printf("  %-16s %7.2f s wall %7.2f s CPU  (%.1f fps, %.1f ms CPU a frame)\n", what, cost.wall, cost.cpu,
                frames / cost.wall, cost.cpu * 1000 / frames);
}

// The median of the rounds' wall times and, apart, of their CPU times.
Cost medianOf(std::vector<Cost> costs) {
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    std::vector<double> walls;
    std::vector<double> cpus;
    for (const Cost& cost : costs) {
        walls.push_back(cost.wall);
        cpus.push_back(cost.cpu);
    }
    return {middle(walls), middle(cpus)};
}

// The median, then each round's figures when there are several.
void printRounds(const char* what, const std::vector<Cost>& rounds, qint64 frames) {
    print(what, medianOf(rounds), frames);
    if (rounds.size() < 2) return;
    std::printf("    each round, wall / CPU:");
    for (std::size_t i = 0; i < rounds.size(); ++i)
        std::printf("%s %.2f s / %.2f s", i ? "," : "", rounds[i].wall, rounds[i].cpu);
    std::printf("\n");
}

}  // namespace

// The image and video paths of the scene's layers and clips that name no readable file under the
// media root, each once.
static QStringList missingMedia(const std::shared_ptr<const NativeScene>& scene, const QString& media) {
    const NativeCompositor compositor(scene, media);
    QStringList missing;
    const auto check = [&](const NativePaint& paint) {
        if (!paint.path || (paint.type != u"image" && !paint.isVideo()) || missing.contains(*paint.path)) return;
        const std::optional<QString> file = compositor.resolvePath(*paint.path);
        if (!file || !QFileInfo(*file).isReadable()) missing.push_back(*paint.path);
    };
    for (const NativeLayer& layer : scene->layers()) {
        check(layer.paint);
        for (const NativeClip& clip : layer.clips) check(clip.paint);
    }
    return missing;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // The encoders' statistics are not the benchmark's figures.
    av_log_set_level(AV_LOG_WARNING);
    QCommandLineParser parser;
    parser.addPositionalArgument("scene", "scene JSON");
    parser.addPositionalArgument("media", "media root");
    parser.addOptions({{"seconds", "length", "s", "10"},
                       {"width", "width", "px", "1920"},
                       {"height", "height", "px", "1080"},
                       {"fps", "frame rate", "fps", "30"},
                       {"codecs", "codecs", "list", "h264,hevc,prores"},
                       {"frames", "folder for PNG frames", "dir"},
                       {"keep", "folder for the exported files", "dir"},
                       {"render-only", "time the drawing alone"},
                       {"layer", "keep only these layers", "ids"},
                       {"rounds", "measurements of each, medians printed", "n", "3"},
                       {"stand-in", "exports with the drawing stood in for by this much arithmetic", "ms,..."}});
    parser.process(application);
    if (parser.positionalArguments().size() != 2) parser.showHelp(1);
    QFile file(parser.positionalArguments()[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        return 1;
    }
    const QString media = parser.positionalArguments()[1];
    const int width = parser.value("width").toInt();
    const int height = parser.value("height").toInt();
    const int fps = parser.value("fps").toInt();
    const qint64 lengthMs = static_cast<qint64>(parser.value("seconds").toDouble() * 1000);
    Json json = withVideoClips(Json::parse(file.readAll().toStdString()), lengthMs);
    if (parser.isSet("layer")) {
        const QStringList ids = parser.value("layer").split(',', Qt::SkipEmptyParts);
        Json kept = Json::array();
        for (const Json& layer : json["mappings"])
            if (ids.contains(QString::fromStdString(layer.value("id", "")))) kept.push_back(layer);
        json["mappings"] = kept;
    }
    const auto scene = std::make_shared<const NativeScene>(json, width, height);
    // Without its media the scene draws faster than it would: no figures for a scene drawn short.
    if (const QStringList missing = missingMedia(scene, media); !missing.isEmpty()) {
        std::fprintf(stderr, "media missing under %s:\n", qPrintable(media));
        for (const QString& path : missing) std::fprintf(stderr, "  %s\n", qPrintable(path));
        return 1;
    }

    if (parser.isSet("frames")) {
        NativeCompositor compositor(scene, media);
        QImage frame;
        for (const qint64 t : {qint64(0), lengthMs / 2, lengthMs - 100}) {
            compositor.render(t * 1000, frame);
            frame.save(QDir(parser.value("frames")).filePath(QStringLiteral("native-%1ms.png").arg(t)));
        }
    }

    const qint64 frames = NativeExportRender::frameCount(lengthMs, fps);
    std::printf("%lld frames of %d × %d at %d fps on %u hardware threads\n", static_cast<long long>(frames), width, height,
                fps, std::thread::hardware_concurrency());
    const QStringList codecs = parser.value("codecs").split(',', Qt::SkipEmptyParts);

    // The drawing alone, every frame kept as yuv420p for H.264 and HEVC and as 10-bit 4:2:2 for
    // ProRes (converted untimed).
    const bool keepsProres = !parser.isSet("render-only") && codecs.contains(QStringLiteral("prores"));
    const bool keeps420 = !parser.isSet("render-only") &&
                          std::any_of(codecs.begin(), codecs.end(), [](const QString& c) { return c != u"prores"; });
    std::vector<FramePtr> held;
    std::vector<FramePtr> prores;
    std::vector<double> standIns;
    for (const QString& ms : parser.value("stand-in").split(',', Qt::SkipEmptyParts)) {
        bool number = false;
        const double value = ms.toDouble(&number);
        if (!number || !(value >= 0)) {
            std::fprintf(stderr, "--stand-in: not a number of milliseconds: %s\n", qPrintable(ms));
            return 1;
        }
        standIns.push_back(value);
    }
    const bool keepsDrawn = !parser.isSet("render-only") && !standIns.empty();
    std::vector<QImage> drawn;
    const int rounds = std::max(1, parser.value("rounds").toInt());
    // Each round draws with a compositor of its own; only the first keeps the frames.
    const auto drawAlone = [&](bool keep) {
        NativeCompositor compositor(scene, media);
        QImage frame;
        Cost drawing;
        for (qint64 i = 0; i < frames; ++i) {
            const Cost one = measure([&] { compositor.render(NativeExportRender::frameTimeUs(i, fps), frame); });
            drawing.wall += one.wall;
            drawing.cpu += one.cpu;
            if (keep && keeps420) held.push_back(converted(frame, AV_PIX_FMT_YUV420P));
            if (keep && keepsProres) prores.push_back(converted(frame, AV_PIX_FMT_YUV422P10LE));
            if (keep && keepsDrawn) drawn.push_back(frame.copy());
        }
        return drawing;
    };
    std::vector<Cost> drawings;
    for (int round = 0; round < rounds; ++round) drawings.push_back(drawAlone(round == 0));
    std::printf("drawing alone (--render-only):\n");
    printRounds("drawing", drawings, frames);
    const Cost drawing = medianOf(drawings);
    if (parser.isSet("render-only")) return 0;

    QTemporaryDir out;
    const QString folder = parser.isSet("keep") ? parser.value("keep") : out.path();
    for (const QString& codec : codecs) {
        std::printf("%s:\n", qPrintable(codec));
        // The encoder alone and the native export one after the other in each round, so that the
        // machine's drift in speed reaches both alike.
        std::vector<Cost> alones;
        std::vector<Cost> natives;
        std::vector<std::vector<Cost>> stoodIn(standIns.size());
        // Each export's file: "native-<codec>", after `prefix`.
        const auto writerSettings = [&](const QString& prefix) {
            return VideoWriter::Settings{.file = QDir(folder).filePath(prefix + "native-" + codec + (codec == u"prores" ? ".mov" : ".mp4")),
                                         .width = width,
                                         .height = height,
                                         .fps = fps,
                                         .codec = codec,
                                         .bitrate = bitrateOf(codec, width, height, fps)};
        };
        for (int round = 0; round < rounds; ++round) {
            bool encoded = false;
            alones.push_back(
                measure([&] { encoded = encodeAlone(codec, codec == u"prores" ? prores : held, width, height, fps); }));
            if (!encoded) {
                std::fprintf(stderr, "%s: the encoder alone failed\n", qPrintable(codec));
                return 1;
            }
            bool finished = false;
            QString failure;
            natives.push_back(measure([&] {
                VideoWriter writer(writerSettings({}));
                std::atomic_bool cancel{false};
                const NativeExportRender::Result result = NativeExportRender::run(scene, media, frames, fps, writer, cancel, {});
                finished = result.kind == NativeExportRender::Result::Kind::ok && writer.finish();
                failure = result.message + u' ' + writer.error();
            }));
            if (!finished) {
                std::fprintf(stderr, "%s: export failed: %s\n", qPrintable(codec), qPrintable(failure));
                return 1;
            }
            for (std::size_t k = 0; k < standIns.size(); ++k) {
                stoodIn[k].push_back(measure([&] {
                    VideoWriter writer(writerSettings(QStringLiteral("standin-%1-").arg(standIns[k])));
                    finished = standInExport(writer, drawn, standIns[k], fps) && writer.finish();
                    failure = writer.error();
                }));
                if (!finished) {
                    std::fprintf(stderr, "%s: the stand-in export of %g ms failed: %s\n", qPrintable(codec), standIns[k],
                                 qPrintable(failure));
                    return 1;
                }
            }
        }
        printRounds("encoder alone", alones, frames);
        printRounds("native export", natives, frames);
        const Cost alone = medianOf(alones);
        const Cost native = medianOf(natives);
        std::printf("  native export ÷ encoder alone: %.2f × wall, %.2f × CPU; native ÷ max(encoder, drawing): %.2f × wall\n",
                    native.wall / alone.wall, native.cpu / alone.cpu, native.wall / std::max(alone.wall, drawing.wall));
        // No arrangement of the two finishes sooner than their CPU spread over every core.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const double least = (alone.cpu + drawing.cpu) / cores;
        std::printf("  the least any export could take, the encoder's and the drawing's CPU over all %u cores: %.2f s "
                    "(%.2f × max(encoder, drawing))\n",
                    cores, least, least / std::max(alone.wall, drawing.wall));
        for (std::size_t k = 0; k < standIns.size(); ++k) {
            const QByteArray what = QStringLiteral("stand-in %1 ms").arg(standIns[k]).toUtf8();
            printRounds(what.constData(), stoodIn[k], frames);
            std::printf("    ÷ encoder alone: %.2f × wall\n", medianOf(stoodIn[k]).wall / alone.wall);
        }
        if (rounds > 1) {
            std::printf("  native ÷ max(encoder, drawing) in each round:");
            for (int round = 0; round < rounds; ++round)
                std::printf(" %.2f", natives[round].wall / std::max(alones[round].wall, drawings[round].wall));
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
