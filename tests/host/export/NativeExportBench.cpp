// Native export of a scene, as the export channel's "renderNative" runs it: every frame drawn by
// the host compositor and encoded, 10 s at 1920 × 1080 and 30 fps by default, in each codec.
// Each video layer is given a clip over the whole export, so that every frame decodes the next
// video frame. Prints frames per second of each export.
//   native_export_bench SCENE.json MEDIA_ROOT [--seconds=10] [--width=1920] [--height=1080]
//                       [--fps=30] [--codecs=h264,hevc,prores] [--repeat=1] [--frames=DIR]
//                       [--render-only] [--layer=ID]
// With --frames it also saves the frames at 0, 5 and 9.9 s as PNG into DIR; --render-only times
// the drawing alone, without encoding; --layer keeps only that layer of the scene.
#include "export/NativeExportRender.h"
#include "export/VideoWriter.h"
#include "native/NativeCompositor.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("scene", "scene JSON");
    parser.addPositionalArgument("media", "media root");
    parser.addOptions({{"seconds", "length", "s", "10"},
                       {"width", "width", "px", "1920"},
                       {"height", "height", "px", "1080"},
                       {"fps", "frame rate", "fps", "30"},
                       {"codecs", "codecs", "list", "h264,hevc,prores"},
                       {"repeat", "runs of each codec", "n", "1"},
                       {"frames", "folder for PNG frames", "dir"},
                       {"render-only", "time the drawing alone"},
                       {"layer", "keep only this layer", "id"}});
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
        Json kept = Json::array();
        for (const Json& layer : json["mappings"])
            if (layer.value("id", "") == parser.value("layer").toStdString()) kept.push_back(layer);
        json["mappings"] = kept;
    }
    const auto scene = std::make_shared<const NativeScene>(json, width, height);

    if (parser.isSet("frames")) {
        NativeCompositor compositor(scene, media);
        QImage frame;
        for (const qint64 t : {qint64(0), lengthMs / 2, lengthMs - 100}) {
            compositor.render(t, frame);
            frame.save(QDir(parser.value("frames")).filePath(QStringLiteral("native-%1ms.png").arg(t)));
        }
    }

    const qint64 frames = NativeExportRender::frameCount(lengthMs, fps);
    if (parser.isSet("render-only")) {
        NativeCompositor compositor(scene, media);
        QImage frame;
        QElapsedTimer timer;
        for (qint64 i = 0; i < frames; ++i) {
            if (i == 1) timer.start();
            compositor.render(NativeExportRender::frameTimeMs(i, fps), frame);
        }
        std::printf("drawing: %.2f ms a frame after the first\n", timer.nsecsElapsed() / 1e6 / std::max<qint64>(frames - 1, 1));
        return 0;
    }

    QTemporaryDir out;
    for (const QString& codec : parser.value("codecs").split(',', Qt::SkipEmptyParts)) {
        for (int run = 0; run < parser.value("repeat").toInt(); ++run) {
            QElapsedTimer timer;
            timer.start();
            VideoWriter writer({.file = out.filePath("bench." + QString(codec == u"prores" ? "mov" : "mp4")),
                                .width = width,
                                .height = height,
                                .fps = fps,
                                .codec = codec,
                                .bitrate = bitrateOf(codec, width, height, fps)});
            std::atomic_bool cancel{false};
            const NativeExportRender::Result result = NativeExportRender::run(scene, media, frames, fps, writer, cancel, {});
            const bool finished = result.kind == NativeExportRender::Result::Kind::ok && writer.finish();
            const double seconds = timer.nsecsElapsed() / 1e9;
            if (!finished) {
                std::fprintf(stderr, "%s: export failed: %s %s\n", qPrintable(codec), qPrintable(result.message),
                             qPrintable(writer.error()));
                return 1;
            }
            std::printf("%-7s %lld frames in %.2f s: %.1f fps\n", qPrintable(codec), static_cast<long long>(frames),
                        seconds, frames / seconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
