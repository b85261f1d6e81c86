// Outputs the host draws itself on the GPU: MON-1 1920x1080 at 0,0 (primary) and MON-2 1280x720
// at 1920,0. The fallback test runs with Mesa held below OpenGL 3.3.
#include "HostTestSupport.h"

#include "AppEntrypoints.h"
#include "GlOutputRenderer.h"
#include "show/SceneNotifier.h"
#include "show/SceneSync.h"
#include "model/PaintSource.h"
#include "output/GlOutputSink.h"
#include "output/GlOutputView.h"
#include "shell/BrivonApp.h"
#include "state/Container.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace brivon::testing {
namespace {

// Checks which side draws an output window: the host's own OpenGL view while native output is on
// and available, or the app's output entrypoint otherwise. Tests that open windows through a
// manager switch native output on first, then attach the manager to the main engine, send states
// or scene edits, and read the result back as desktop pixels. The sink and teardown tests skip the
// manager and work directly on a renderer they share with a sink or a view.
const QRect mon2(1920, 0, 1280, 720);
// The centre of MON-2 rounds down to (2559, 359), so this square starts at (2459, 259) and stays
// well inside the screen.
const QRect middle(mon2.center() - QPoint(100, 100), QSize(200, 200));

// Both arguments are spliced in unescaped: `mappings` is the inside of a JSON array, so callers
// join several layers with commas themselves.
QString stateWith(const std::string& mappings, const std::string& mode = "normal") {
    return QString::fromStdString(R"({"scene": {"outputs": [{"id": "out-1", "resolution": [1920, 1080]}],
        "mappings": [)" + mappings + R"(]}, "mode": ")" + mode + R"(", "playing": false})");
}

// `paint` and `corners` are raw JSON, while `id` gets its quotes here. Corners are fractions of
// the output, listed round the quad; the default covers all of it.
std::string layer(const std::string& id, const std::string& paint, const std::string& corners = "[[0, 0], [1, 0], [1, 1], [0, 1]]") {
    return R"({"id": ")" + id + R"(", "shape": {"kind": "quad", "vertices": )" + corners + R"(}, "paint": )" + paint + "}";
}

// How many pixels of the desktop's area have that exact colour.
int pixelsOf(const QRect& area, QRgb colour) {
    const QImage image = desktopPixels(area).convertToFormat(QImage::Format_RGB32);
    int count = 0;
    // The alpha byte is forced to 0xFF on both sides, so only red, green and blue are compared.
    // Blended pixels at the edge of a letter do not count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) | 0xFF000000) == (colour | 0xFF000000);
    return count;
}

class GpuOutputs : public HostTest {
protected:
    // The switch is set before the test body calls attach(), which opens the windows.
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-monitor Xvfb";
        setNativeOutput(true);
    }
    void setScene(const QString& json) { display("setScene", Map{{"outputId", "out-1"}, {"json", json}}); }
};

TEST_F(GpuOutputs, AnOutputWindowDrawsItsStatesOnTheGpu) {
    attach();
    host::OutputWindow* window = manager->window("out-1");
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<host::GlOutputView*>();
    ASSERT_NE(view, nullptr) << "out-1 is not drawn by the GPU sink";
    EXPECT_TRUE(apps.trace.outputsStarted.empty()) << "an app was started for it";
    // format() reports what the context really got only once the widget is initialised; before
    // that it returns the format asked for.
    ASSERT_TRUE(runUntil([&] { return view->isReady(); }));
    // OpenGL 3.3 core, shown without waiting for the vertical sync.
    EXPECT_EQ(view->format().profile(), QSurfaceFormat::CoreProfile);
    // Pairs compare by major version first, so 4.1 passes as well as 3.3.
    EXPECT_GE(view->format().version(), qMakePair(3, 3));
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->format().swapInterval(), 0);

    // 4294901760 is 0xFFFF0000, opaque red.
    setScene(stateWith(layer("back", R"({"type": "color", "argb": 4294901760})")));
    EXPECT_TRUE(showsColour(mon2, QColor(255, 0, 0)));
    // The host draws the text picture for the renderer: white letters appear in the middle.
    setScene(stateWith(layer("back", R"({"type": "color", "argb": 4294901760})") + "," +
                       layer("words", R"({"type": "text", "text": "BRIVON", "size": 0.2, "argb": 4294967295, "bold": true})",
                             "[[0.1, 0.3], [0.9, 0.3], [0.9, 0.7], [0.1, 0.7]]")));
    // Letters cover only part of the square, so a uniform colour cannot be expected; more than 500
    // of its 40,000 pixels must be pure white.
    EXPECT_TRUE(runUntil([&] { return pixelsOf(middle, 0xFFFFFFFF) > 500; }));
    // The red layer is still in this state, so the black comes from the mode and not from an empty
    // scene.
    setScene(stateWith(layer("back", R"({"type": "color", "argb": 4294901760})"), "blackout"));
    EXPECT_TRUE(showsColour(mon2, QColor(0, 0, 0)));
    EXPECT_TRUE(apps.trace.outputMessages.empty());

    // Closing it releases the renderer; opening it again replays the last state.
    display("closeOutput", Map{{"outputId", "out-1"}});
    display("openOutput", Map{{"outputId", "out-1"}, {"displayId", "MON-2"}});
    EXPECT_NE(manager->window("out-1")->findChild<host::GlOutputView*>(), nullptr);
    // No state is sent after reopening; the last one was the blackout, hence black.
    EXPECT_TRUE(showsColour(mon2, QColor(0, 0, 0)));
}

TEST(GpuEndToEnd, AnEditInTheRealAppIsDrawnByTheGpuOutput) {
    QApplication::setQuitOnLastWindowClosed(false);
    setNativeOutput(true);
    ui::UiEngine main(QStringLiteral("brivon"), appEntrypoints());
    main.run(ui::mainEntrypoint);
    host::OutputWindowManager real(appEntrypoints());
    real.attachMain(main.hostMessenger());
    ASSERT_NE(real.window("out-1"), nullptr);
    ASSERT_NE(real.window("out-1")->findChild<host::GlOutputView*>(), nullptr);

    auto* root = main.surface()->findChild<BrivonApp*>();
    ASSERT_NE(root, nullptr);
    state::Container& container = root->container();
    // Held until the test ends, so that the scene sync stays listened to while the edits below are
    // made; the callback itself has nothing to do.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
    SceneNotifier& scene = container.notifier(sceneProvider);
    const QString added = scene.add(ColorPaint::make(0xFF00FF00));
    EXPECT_TRUE(showsColour(middle, QColor(0, 255, 0)));
    // Looked at without waiting, because the green frame is already up. The new layer starts at
    // 0.2 of the output, 256 pixels across and 144 down, so this 40-pixel corner lies outside it.
    EXPECT_TRUE(showsColour(QRect(mon2.topLeft(), QSize(40, 40)), Qt::black, std::chrono::milliseconds(0)));
    scene.setPaint(added, ColorPaint::make(0xFF0000FF));
    EXPECT_TRUE(showsColour(middle, QColor(0, 0, 255)));
}

// Runs without a window or a pacer: states go in through the sink, and the renderer's text
// provider is asked directly. Its keys are "text:" followed by the layer's id.
TEST(GpuOutputSink, TextRequestsFollowTheLastStateTheRendererTook) {
    auto renderer = std::make_shared<GlOutputRenderer>([] { return QString(); });
    host::GlOutputSink sink(renderer, nullptr);
    const GlTextProvider& texts = renderer->textProvider();
    ASSERT_TRUE(texts);
    EXPECT_FALSE(texts("text:t", std::nullopt)) << "nothing before the first state";

    const auto words = [](const std::string& text) {
        return stateWith(layer("t", R"({"type": "text", "text": ")" + text + R"(", "size": 0.1, "argb": 4294967295})"));
    };
    sink.send(words("Hi"));
    const auto first = texts("text:t", std::nullopt);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->image);
    EXPECT_EQ(first->image->size(), QSize(1280, 720));
    EXPECT_FALSE(texts("text:other", std::nullopt));
    // Passing the recipe the caller already holds still yields an answer, but without an image,
    // since the picture for that recipe has not changed.
    const auto known = texts("text:t", first->recipe);
    ASSERT_TRUE(known);
    EXPECT_FALSE(known->image);

    // Texts the renderer does not take leave the scene as it was.
    for (const char* rejected : {"mediaReset", "not json", R"({"scene": 5})"}) sink.send(rejected);
    const auto still = texts("text:t", std::nullopt);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->recipe, first->recipe);

    sink.send(words("Bye"));
    // The old recipe no longer matches the new words, so this time the answer carries an image and
    // a new recipe.
    const auto next = texts("text:t", first->recipe);
    ASSERT_TRUE(next);
    EXPECT_NE(next->recipe, first->recipe);
    EXPECT_TRUE(next->image);
}

// The base widget destroys the view's context after the view's own destructor: by then no slot of
// the view may run on the context's going. A call into the gone part is seen by the sanitizer
// build (tools/app-sanitize.sh); here the context must really outlive the view's own part.
TEST(GpuTeardown, AViewDestroyedWithALiveContextRunsNoSlotOfItsGonePart) {
    const auto renderer = std::make_shared<GlOutputRenderer>([] { return QString(); });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new host::GlOutputView(renderer);
    layout->addWidget(view);
    window.setGeometry(QRect(mon2.topLeft() + QPoint(100, 100), QSize(320, 180)));
    window.show();
    // A drawn frame proves that the context exists and that the renderer has been used in it
    // before the view is destroyed.
    ASSERT_TRUE(runUntil([&] { return view->isReady() && view->framesDrawn() > 0; }));
    const QPointer<QOpenGLContext> context = view->context();
    ASSERT_FALSE(context.isNull());
    bool went = false;
    // The context is also the receiver, so this connection does not depend on the view and still
    // fires after the view's own part is gone.
    QObject::connect(context.data(), &QOpenGLContext::aboutToBeDestroyed, context.data(), [&went] { went = true; });
    // Deleting a child widget also takes it out of its parent and layout, so the window will not
    // delete it a second time.
    delete view;
    EXPECT_TRUE(went) << "the context went with the view";
    EXPECT_TRUE(context.isNull());
    // The renderer is free for another view.
    auto* again = new host::GlOutputView(renderer);
    // The same renderer has to draw again in a new context after the first one was destroyed.
    layout->addWidget(again);
    EXPECT_TRUE(runUntil([&] { return again->isReady() && again->framesDrawn() > 0; }));
}

// Run with MESA_GL_VERSION_OVERRIDE below 3.3.
TEST(GpuFallback, WithoutOpenGl33CoreTheAppDrawsTheOutput) {
    setNativeOutput(true);
    // Native output is requested above, so only the missing OpenGL version can lead to the
    // fallback; where 3.3 is available the test stops here.
    ASSERT_FALSE(GlOutputRenderer::available()) << "run this with MESA_GL_VERSION_OVERRIDE=3.0";
    QApplication::setQuitOnLastWindowClosed(false);
    TestApps apps;
    ui::UiEngine main(QStringLiteral("brivon"), apps.entrypoints());
    main.run(ui::mainEntrypoint);
    host::OutputWindowManager manager(apps.entrypoints());
    manager.attachMain(main.hostMessenger());
    ASSERT_NE(manager.window("out-1"), nullptr);
    EXPECT_EQ(manager.window("out-1")->findChild<host::GlOutputView*>(), nullptr);
    // Exactly one output app was started, recorded as its engine's name and its entrypoint.
    EXPECT_EQ(apps.trace.outputsStarted, std::vector<QString>{"brivon-output-out-1 · outputMain"});
    // The test app takes a plain colour as its state, so no scene JSON is needed here.
    apps.mainApp->display.invokeMethod("setScene", Map{{"outputId", "out-1"}, {"json", "#00ff00"}}, {});
    EXPECT_TRUE(showsColour(mon2, QColor(0, 255, 0)));
}

}  // namespace
}  // namespace brivon::testing
