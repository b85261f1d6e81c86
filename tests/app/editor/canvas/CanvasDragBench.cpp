// Time per update of a drag on the mapping canvas over a scene file: a vertex of a quad, a whole
// layer and a mesh point, each pulled round a circle as mouse moves through the gesture recogniser.
// An update covers the scene edit with its history merging, the derived scenes, the output state
// and its delivery to the host's output window, and the canvas's overlay; the canvas is not shown,
// so nothing is painted.
//
//   canvas_drag_bench SCENE.json [MEDIA_ROOT] [benchmark flags]
//
// Without a media root the scene's image and videos are missing, which changes nothing here.
#include "TestSupport.h"

#include "show/CanvasTransform.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "show/SceneSync.h"
#include "show/SelectionNotifier.h"
#include "editor/canvas/MappingCanvas.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "media/MediaStoreNotifier.h"
#include "model/Json.h"
#include "model/SceneJsonReader.h"
#include "platform/HostMessenger.h"
#include "state/Container.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

using namespace brivon;

namespace {

constexpr int movesPerDrag = 120;
// The circle the pointer goes round, in pixels.
constexpr double radius = 40;
const QSize canvasSize(1280, 720);

QString scenePath;
QString mediaRoot;

// Where a drag starts, in normalised output coordinates, read from the scene before each drag.
using StartPoint = std::function<QPointF(const QuadMapping&)>;

void send(QWidget* canvas, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

// The editor's holders over the scene, with its output state delivered to a host that takes
// every state, and a canvas that is never shown.
void runDrags(benchmark::State& state, const QString& layerId, DragTarget expected, const StartPoint& startOf) {
    QFile file(scenePath);
    if (!file.open(QIODevice::ReadOnly)) qFatal("[bench] cena ilegível");
    const auto l10n = lookupAppLocalizations("en");
    const ScenePtr scene = sceneFromJson(decodeJson(file.readAll()), *l10n);

    QTemporaryDir temporary;
    const QString root = mediaRoot.isEmpty() ? temporary.path() : mediaRoot;
    ui::UiEngine engine{QStringLiteral("main"), {}};
    ui::MethodChannel display(QStringLiteral("app.brivon/display"), engine.hostMessenger());
    display.setMethodCallHandler([](ui::MethodCall, ui::MethodResponder respond) { respond.reply(ui::MethodReply::success()); });
    state::Container container({hostMessengerProvider.overrideWithValue(engine.appMessenger()),
                                mediaRootProvider.overrideWithValue(root)});
    brivon::testing::await(container.notifier(mediaStoreProvider).init());
    container.notifier(l10nProvider).setCurrent(l10n);
    container.notifier(sceneProvider).load(scene);
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    container.notifier(selectionProvider).select(layerId);
    int edits = 0;
    const state::Subscription counting = container.listen(sceneProvider, [&edits](const ScenePtr&) { ++edits; });

    QWidget host;
    LocalizationScope::install(host, l10n);
    auto* canvas = new MappingCanvas(container, &host);
    canvas->resize(canvasSize);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        const QuadMappingPtr layer = container.read(editorResolvedProvider)->mappingById(layerId);
        if (!layer) qFatal("[bench] camada sumiu");
        const QPointF start = canvas->geometry().toLocal(startOf(*layer));
        send(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Round a circle through the start point, back where the drag began.
        for (int k = 1; k <= movesPerDrag; ++k) {
            const double angle = 2 * std::numbers::pi * k / movesPerDrag;
            const QPointF at = start + radius * QPointF(std::sin(angle), 1 - std::cos(angle));
            send(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        if (canvas->target() != expected) {
            state.SkipWithError("o arrasto não pegou o alvo esperado");
            return;
        }
        send(canvas, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    // Every update edits the scene; the first moves only pass the recogniser's slop.
    if (edits < static_cast<int>(state.iterations()) * (movesPerDrag - 3))
        state.SkipWithError("o arrasto não editou a cena a cada atualização");
    state.counters["per_update"] =
        benchmark::Counter(movesPerDrag, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Vertex 1 of the image quad, moved as the pointer (transform mode distort).
void vertexDrag(benchmark::State& state) {
    runDrags(state, QStringLiteral("imagem-3"), DragTarget::vertex, [](const QuadMapping& layer) { return layer.shape->vertices[1].p; });
}

// The whole video layer that covers the output, taken well away from its mesh points.
void layerDrag(benchmark::State& state) {
    runDrags(state, QStringLiteral("video-8"), DragTarget::mapping, [](const QuadMapping& layer) {
        const std::vector<QPointF> corners = layer.shape->points();
        return corners[0] * 0.75 + corners[2] * 0.25;
    });
}

// The centre point of the video layer's mesh.
void meshPointDrag(benchmark::State& state) {
    runDrags(state, QStringLiteral("video-8"), DragTarget::meshPoint, [](const QuadMapping& layer) {
        const MeshWarp& mesh = *layer.mesh;
        return mesh.points(layer.shape->points())[static_cast<std::size_t>(mesh.index(mesh.cols / 2, mesh.rows / 2))];
    });
}

}  // namespace

BENCHMARK(vertexDrag)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(layerDrag)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(meshPointDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "uso: %s CENA.json [RAIZ_DE_MIDIA] [opções do benchmark]\n", argv[0]);
        return 2;
    }
    scenePath = QString::fromLocal8Bit(argv[1]);
    if (argc == 3) mediaRoot = QString::fromLocal8Bit(argv[2]);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
