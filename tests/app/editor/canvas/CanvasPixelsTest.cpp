/*
 * Draws the mapping canvas and judges the resulting pixels: the reference photo under the layers,
 * the marks of a selection, the blackout and test pattern previews, and the match between OpenGL
 * and raster drawing. The tests put scene, selection, tool, output mode and view matrix into one
 * container; the canvas draws from it, and frameOf() returns the picture once pending events have
 * run. One test instead walks a whole CanvasScreen through a chain of states, where a step starts
 * from what the previous one left. Colours are compared with a tolerance.
 */
#include "CanvasScreen.h"

#include "show/OutputModeNotifier.h"
#include "show/ViewSettingsNotifier.h"
#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "editor/canvas/DraftBar.h"
#include "show/DraftNotifier.h"
#include "editor/canvas/TransformBar.h"
#include "media/MediaStoreNotifier.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Member order matters here: the store is built from root's path, and host is destroyed before
// container, so the canvases it owns go while the container they were given still lives.
class CanvasPixels : public ::testing::Test {
protected:
    CanvasPixels()
        : container({editorClockProvider.overrideWithValue(std::make_shared<FakeClock>()),
                     analyticsProvider.overrideWithValue(std::make_shared<RecordingAnalytics>()),
                     mediaStoreProvider.overrideWith([this] { return std::make_unique<MediaStoreNotifier>(store); })}) {
        // Set before a widget is built, because showCanvas() installs the language that is current
        // at that moment.
        container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
    }

    // Starts from the default scene, holding just these layers and, when given, a photo on its
    // first output. The selection is cleared, so a test that wants marks or a transform bar
    // selects a layer itself.
    void load(std::vector<QuadMappingPtr> layers, std::optional<ReferencePhoto> reference = std::nullopt) {
        ScenePtr scene = Scene::defaultScene()->copyWith({.mappings = std::move(layers)});
        if (reference)
            scene = scene->updateOutput(scene->outputs.front()->copyWith({.reference = reference}));
        container.notifier(sceneProvider).load(scene);
        container.notifier(selectionProvider).select(std::nullopt);
    }

    // A 960 × 540 canvas in a view of the current language.
    MappingCanvas& showCanvas(MappingCanvas::Drawing drawing = MappingCanvas::Drawing::automatic) {
        LocalizationScope::install(host, container.read(l10nProvider));
        host.resize(960, 540);
        // The host owns the canvas. A test that needs a second one deletes the first, or both
        // would lie in the same window.
        auto* canvas = new MappingCanvas(container, &host, drawing);
        canvas->resize(960, 540);
        host.show();
        return *canvas;
    }

    QImage frameOf(MappingCanvas& canvas) {
        drainEvents();
        // A predicate that is never true makes this a wait of 100 ms with the event loop running,
        // which gives loading and repainting time before the grab.
        runUntil([] { return false; }, std::chrono::milliseconds(100));
        return canvas.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

    // Paths such as library/wall.png in a ReferencePhoto are relative to this folder.
    QTemporaryDir root;
    std::shared_ptr<const MediaStore> store = std::make_shared<const MediaStore>(root.path());
    state::Container container;
    QWidget host;
};

QuadMappingPtr coloured(const QString& id, ShapePtr shape, QRgb colour) {
    return QuadMapping::make({.id = id, .shape = std::move(shape), .paint = ColorPaint::make(colour), .outputId = "out-1"});
}

}  // namespace

TEST_F(CanvasPixels, TheReferencePhotoFillsTheCanvasThroughItsQuadUnderTheLayers) {
    QDir(root.path()).mkpath("library");
    ASSERT_TRUE(quadrants(200, 100).save(root.filePath("library/wall.png")));
    // The photo's right half is the projector's area.
    const std::array<QPointF, 4> rightHalf{QPointF(0.5, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0.5, 1)};
    // Canvas pixel (20, 20) is about 2 % in from the left, so through the right half it reads the
    // photo at x = 0.5 + 0.02 × 0.5 = 0.51, in the green quadrant. A photo drawn whole would be
    // red there.
    load({coloured("c", rect(0.4, 0.4, 0.6, 0.6), 0xFFFFFF00)},
         ReferencePhoto{.path = "library/wall.png", .opacity = 1.0, .quad = rightHalf});
    MappingCanvas& canvas = showCanvas();
    // The first frames may come before the photo is loaded, so frames are drawn until it shows.
    ASSERT_TRUE(runUntil([&] { return sameColour(frameOf(canvas).pixel(20, 20), green); }));
    const QImage frame = frameOf(canvas);
    EXPECT_TRUE(sameColour(frame.pixel(940, 20), green));
    EXPECT_TRUE(sameColour(frame.pixel(20, 520), blue));
    // The layer covers 384 to 576 across and 216 to 324 down, so this pixel belongs to it and the
    // samples above do not.
    EXPECT_TRUE(sameColour(frame.pixel(480, 270), 0xFFFFFF00)) << "the layer over the photo";

    // Three corners on one line: no photo, nothing fails; the scene still shows.
    const std::array<QPointF, 4> collinear{QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(0, 1)};
    const ScenePtr scene = container.read(sceneProvider);
    // The layers are kept and only the reference changes. Such a quad has no invertible projection
    // onto the canvas. Both samples must lose their colour, so a photo left over from the scene
    // before would fail too.
    container.notifier(sceneProvider).load(scene->updateOutput(scene->outputs.front()->copyWith(
        {.reference = ReferencePhoto{.path = "library/wall.png", .opacity = 1.0, .quad = collinear}})));
    const QImage degenerate = frameOf(canvas);
    EXPECT_FALSE(sameColour(degenerate.pixel(20, 20), green));
    EXPECT_FALSE(sameColour(degenerate.pixel(20, 520), blue));
    EXPECT_TRUE(sameColour(degenerate.pixel(480, 270), 0xFFFFFF00));
}

TEST_F(CanvasPixels, MarksKeepTheirScreenSizeAndTheModePreviewReplacesTheScene) {
    load({coloured("c", Shape::quad({QPointF(0.5, 0.2), QPointF(0.7, 0.5), QPointF(0.5, 0.8), QPointF(0.3, 0.5)}), 0xFF202060)});
    container.notifier(viewSettingsProvider).toggleChecker();
    container.notifier(selectionProvider).select(QStringLiteral("c"));
    MappingCanvas& canvas = showCanvas();
    // At zoom 2 the matrix doubles and moves by (-480, -270), which leaves (480, 270) in place and
    // takes the vertex from x = 672 to 864, still on the canvas.
    for (const double zoom : {1.0, 2.0}) {
        // Zoomed about the canvas's centre.
        container.read(canvasTransformProvider)->setMatrix(viewOf(zoom, -(zoom - 1) * 480, -(zoom - 1) * 270));
        const QImage frame = frameOf(canvas);
        const QPoint vertex = canvas.geometry().toLocal(QPointF(0.7, 0.5)).toPoint();
        // Counts white in a 25-pixel stretch across the vertex. Both zooms must give 5 to 7; a
        // mark that grew with the view would give about twice as many at zoom 2.
        int white = 0;
        for (int x = vertex.x() - 12; x <= vertex.x() + 12; ++x)
            if (sameColour(frame.pixel(x, vertex.y() + 1), 0xFFFFFFFF, 40)) ++white;
        EXPECT_GE(white, 5) << "zoom " << zoom;
        EXPECT_LE(white, 7) << "zoom " << zoom;
    }
    container.read(canvasTransformProvider)->setMatrix(QMatrix4x4());

    EXPECT_FALSE(canvas.transformBar()->isHidden());
    container.notifier(outputModeProvider).set(OutputMode::blackout);
    // The rename makes a new scene while the bar is hidden, and that update must not bring the bar
    // back.
    container.notifier(sceneProvider).rename(QStringLiteral("c"), QStringLiteral("Wall"));
    EXPECT_TRUE(canvas.transformBar()->isHidden()) << "no transform bar outside the normal mode, edits or not";
    QImage frame = frameOf(canvas);
    const QPoint vertex = canvas.geometry().toLocal(QPointF(0.5, 0.2)).toPoint();
    // This is the selected layer's top vertex, where the normal mode would draw a mark.
    EXPECT_TRUE(sameColour(frame.pixel(vertex), 0xFF000000, 10)) << "no overlay outside the normal mode";
    bool caption = false;
    // Glyph shapes depend on the font, so a single pixel above 80 in red is enough. The layer's
    // own red is 0x20 = 32 and cannot pass for the caption.
    for (int x = 400; x < 560 && !caption; ++x) caption = qRed(frame.pixel(x, 270)) > 80;
    EXPECT_TRUE(caption) << "BLACKOUT ACTIVE in the middle";

    container.notifier(outputModeProvider).set(OutputMode::testPattern);
    // The outputs' cross-fade runs on the canvas too.
    EXPECT_TRUE(runUntil([&] {
        frame = frameOf(canvas);
        bool crosshair = false;
        // Searches nine rows around the middle row 270, as a thin line need not fall on one exact
        // row.
        for (int y = 266; y <= 274 && !crosshair; ++y) crosshair = sameColour(frame.pixel(300, y), 0xFFFFFFFF, 60);
        return crosshair;
    })) << "the test pattern's centre line";
}

// Pictures are saved only when BRIVON_SCREENSHOTS is set; the checks of size and position run
// either way. The steps share selection, tool, view and scene, so moving one changes what later
// shots show.
TEST_F(CanvasPixels, ScreensAtATypicalAndACompactWidth) {
    load({coloured("floor", rect(0.08, 0.55, 0.62, 0.92), 0xFF2E6B8A),
          coloured("door", rect(0.66, 0.12, 0.9, 0.88), 0xFF8A5A2E)->copyWith({.mesh = MeshWarp::flat(3, 3)}),
          coloured("window", Shape::ellipse({QPointF(0.12, 0.1), QPointF(0.42, 0.1), QPointF(0.42, 0.42), QPointF(0.12, 0.42)}),
                   0xFF6B8A2E),
          coloured("roof", Shape::triangle({QPointF(0.5, 0.08), QPointF(0.6, 0.45), QPointF(0.46, 0.45)}), 0xFF8A2E5A)});
    container.notifier(viewSettingsProvider).toggleGrid();
    CanvasScreen screen(container);
    screen.resize(1280, 800);
    screen.show();

    container.notifier(selectionProvider).select(QStringLiteral("floor"));
    container.notifier(transformModeProvider).set(TransformMode::scale);
    container.notifier(focusedVertexProvider).set(1);
    QImage shot = screen.shoot("canvas-1280-select");
    // A grabbed image is measured in device pixels, so this expects a device pixel ratio of 1.
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    EXPECT_FALSE(screen.canvas->transformBar()->isHidden());
    EXPECT_LE(screen.canvas->transformBar()->geometry().right(), screen.canvas->width());

    container.notifier(selectionProvider).select(QStringLiteral("door"));
    container.notifier(transformModeProvider).set(TransformMode::mesh);
    container.read(canvasTransformProvider)->setMatrix(viewOf(1.6, -300, -120));
    screen.shoot("canvas-1280-mesh-zoomed");
    container.read(canvasTransformProvider)->setMatrix(QMatrix4x4());

    // The tool comes first: a change of tool drops the draft, and vertices added before it would
    // be lost. The draft then lasts into the narrow shot.
    container.notifier(canvasToolProvider).set(CanvasTool::pen);
    for (const QPointF p : {QPointF(0.2, 0.62), QPointF(0.35, 0.58), QPointF(0.45, 0.75), QPointF(0.28, 0.86)})
        container.notifier(draftProvider).add(Vertex{p});
    screen.shoot("canvas-1280-pen");

    // Margins, spacing and the ruler take 16 + 8 + 22 pixels, so the canvas gets less than 594 of
    // the 640 and its bars must fit into that.
    screen.resize(640, 800);
    shot = screen.shoot("canvas-640-pen");
    EXPECT_TRUE(screen.canvas->draftBar()->isCompact());
    EXPECT_GE(screen.canvas->draftBar()->geometry().left(), 0);
    EXPECT_LE(screen.canvas->draftBar()->geometry().right(), screen.canvas->width());

    container.notifier(canvasToolProvider).set(CanvasTool::select);
    container.notifier(selectionProvider).select(QStringLiteral("roof"));
    screen.shoot("canvas-640-select");
    EXPECT_LE(screen.canvas->transformBar()->geometry().right(), screen.canvas->width());

    container.notifier(canvasToolProvider).set(CanvasTool::mask);
    screen.shoot("canvas-640-mask");

    screen.resize(1280, 800);
    container.notifier(canvasToolProvider).set(CanvasTool::rotate);
    screen.shoot("canvas-1280-rotate");

    container.notifier(outputModeProvider).set(OutputMode::blackout);
    screen.shoot("canvas-1280-blackout");

    // A reference photo under the layers, the projector's area a tilted quad of it; in Portuguese.
    QDir(root.path()).mkpath("library");
    QImage photo(800, 600, QImage::Format_RGB32);
    {
        // The enclosing block ends the painter before the photo is saved.
        QPainter painter(&photo);
        QLinearGradient wall(0, 0, 800, 600);
        wall.setColorAt(0, QColor(90, 80, 70));
        wall.setColorAt(1, QColor(40, 40, 50));
        painter.fillRect(photo.rect(), wall);
        painter.fillRect(QRect(480, 120, 160, 360), QColor(120, 90, 60));
        painter.setPen(QPen(Qt::white, 3));
        // These corners divided by 800 × 600 are the quad loaded below: (120, 90) gives (0.15,
        // 0.15) and (90, 520) gives (0.1125, 0.867). The white line therefore follows the border
        // of the projector's area.
        painter.drawPolygon(QPolygon({QPoint(120, 90), QPoint(700, 60), QPoint(720, 540), QPoint(90, 520)}));
    }
    ASSERT_TRUE(photo.save(root.filePath("library/wall.png")));
    container.notifier(outputModeProvider).set(OutputMode::normal);
    // The screen was built in English. The widget's scope and the provider are set separately, so
    // both have to be switched.
    LocalizationScope::install(screen, lookupAppLocalizations("pt"));
    container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("pt"));
    const ScenePtr scene = container.read(sceneProvider);
    container.notifier(sceneProvider).load(scene->updateOutput(scene->outputs.front()->copyWith(
        {.reference = ReferencePhoto{.path = "library/wall.png",
                                     .quad = {QPointF(0.15, 0.15), QPointF(0.875, 0.1), QPointF(0.9, 0.9), QPointF(0.1125, 0.867)}}})));
    container.notifier(canvasToolProvider).set(CanvasTool::select);
    container.notifier(selectionProvider).select(QStringLiteral("door"));
    screen.shoot("canvas-1280-reference-pt");
}

TEST_F(CanvasPixels, OpenGlAndRasterDrawTheSamePicture) {
    load({coloured("floor", rect(0.08, 0.55, 0.62, 0.92), 0xFF2E6B8A),
          coloured("window", Shape::ellipse({QPointF(0.12, 0.1), QPointF(0.42, 0.1), QPointF(0.42, 0.42), QPointF(0.12, 0.42)}),
                   0xFF6B8A2E)});
    container.notifier(viewSettingsProvider).toggleGrid();
    container.notifier(selectionProvider).select(QStringLiteral("floor"));
    MappingCanvas& openGl = showCanvas(MappingCanvas::Drawing::openGl);
    // Without this check a fallback to raster would compare that drawing with itself.
    ASSERT_TRUE(openGl.drawsWithOpenGl());
    const QImage drawnOnOpenGl = frameOf(openGl);
    // The grabbed image outlives the canvas, but the openGl reference must not be used from here
    // on.
    delete &openGl;
    MappingCanvas& raster = showCanvas(MappingCanvas::Drawing::raster);
    ASSERT_FALSE(raster.drawsWithOpenGl());
    const QImage drawnOnRaster = frameOf(raster);
    ASSERT_EQ(drawnOnOpenGl.size(), drawnOnRaster.size());
    // Edges are smoothed a little differently; everything else matches.
    int differing = 0;
    for (int y = 0; y < drawnOnRaster.height(); ++y)
        for (int x = 0; x < drawnOnRaster.width(); ++x)
            if (!sameColour(drawnOnOpenGl.pixel(x, y), drawnOnRaster.pixel(x, y), 24)) ++differing;
    // For 960 × 540 pixels the limit is 518400 / 1000 = 518 differing pixels.
    EXPECT_LT(differing, drawnOnRaster.width() * drawnOnRaster.height() / 1000) << differing;
    // Two equally empty frames would match as well, so a point inside each layer is checked for
    // the layer's own colour.
    EXPECT_TRUE(sameColour(drawnOnRaster.pixel(raster.geometry().toLocal(QPointF(0.3, 0.7)).toPoint()), 0xFF2E6B8A, 4));
    EXPECT_TRUE(sameColour(drawnOnRaster.pixel(raster.geometry().toLocal(QPointF(0.27, 0.26)).toPoint()), 0xFF6B8A2E, 4));
}
