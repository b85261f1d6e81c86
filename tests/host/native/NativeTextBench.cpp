// Time to draw the text picture of the benchmark scene's text layer for a new recipe string, as a
// GPU output asks for it: plain, and with all four effects.
//   native_text_bench SCENE.json [benchmark options]
// With BRIVON_BENCH_FRAMES set to a folder it also saves both pictures there as PNG.
#include "native/NativeCompositor.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

using namespace brivon;

namespace {

Json sceneJson;

// The first layer whose own paint is a text.
Json* textLayer(Json& scene) {
    for (Json& layer : scene["mappings"])
        if (layer.contains("paint") && layer["paint"].value("type", "") == "text") return &layer;
    return nullptr;
}

void drawText(benchmark::State& state, bool effects) {
    Json scene = sceneJson;
    Json* layer = textLayer(scene);
    if (effects)
        (*layer)["effects"] = Json::parse(R"({"stroke": {"argb": 4278190335}, "shadow": {"argb": 2147483648},
                                              "glow": {"argb": 4294901760}, "bevel": {}})");
    const QString key = QStringLiteral("text:") + QString::fromStdString((*layer)["id"].get<std::string>());
    const NativeScene native(scene, 1280, 720);
    for (auto _ : state) {
        // A compositor of its own each time: the picture is drawn anew, as for a changed recipe.
        NativeCompositor compositor(nullptr, QString());
        const auto answer = compositor.textImage(key, native, std::nullopt);
        if (!answer || !answer->image) state.SkipWithError("no picture");
        benchmark::DoNotOptimize(answer);
    }
    const QString frames = qEnvironmentVariable("BRIVON_BENCH_FRAMES");
    if (!frames.isEmpty()) {
        NativeCompositor compositor(nullptr, QString());
        const auto answer = compositor.textImage(key, native, std::nullopt);
        if (answer && answer->image)
            answer->image->save(QDir(frames).filePath(effects ? "text-effects.png" : "text-plain.png"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCENE.json [benchmark options]\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    sceneJson = Json::parse(file.readAll().toStdString());
    if (!textLayer(sceneJson)) {
        std::fprintf(stderr, "no text layer in %s\n", argv[1]);
        return 2;
    }
    benchmark::RegisterBenchmark("textImage/plain", drawText, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("textImage/allEffects", drawText, true)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
