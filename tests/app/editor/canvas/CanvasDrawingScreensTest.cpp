// The canvas as the user sees it while drawing and dragging with each tool; saved as pictures when
// BRIVON_SCREENSHOTS names a folder.
#include "CanvasScreen.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "show/DraftNotifier.h"
#include "editor/canvas/TextToolPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// Shows a whole CanvasScreen at 1280 by 800 over three known layers. A test sets tools and
// selection through the container's notifiers, sends mouse events at normalized positions, and
// reads the outcome back from the scene, the draft or the canvas.
class DrawingScreens : public EditorFixture {
protected:
    DrawingScreens() {
        useLanguage("en");
        const auto coloured = [](const QString& id, ShapePtr shape, QRgb colour) {
            return layerWith(id, std::move(shape), {.paint = ColorPaint::make(colour)});
        };
        // The three shapes do not overlap, so a press inside one cannot land on another. The
        // gestures in the test aim at these exact coordinates.
        loadLayers({coloured("floor", rect(0.08, 0.55, 0.62, 0.92), 0xFF2E6B8A), coloured("door", rect(0.66, 0.12, 0.9, 0.88), 0xFF8A5A2E),
                    coloured("roof", Shape::triangle({QPointF(0.5, 0.08), QPointF(0.6, 0.45), QPointF(0.4, 0.45)}), 0xFF8A2E5A)});
        // Clears whatever selection loading may have left, so a step that needs a selected layer
        // has to select it itself.
        container.notifier(selectionProvider).select(std::nullopt);
        screen = std::make_unique<CanvasScreen>(container);
        screen->resize(1280, 800);
        screen->show();
        drainEvents();
    }
    ~DrawingScreens() override {
        // Menus and dialogs are top-level widgets, and a failed ASSERT leaves the test body before
        // its own close calls. Closing them here keeps them from reaching the next test, while the
        // screen member is still alive.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(widget) || qobject_cast<QDialog*>(widget)) widget->close();
    }

    MappingCanvas* canvas() { return screen->canvas; }
    // Asks the canvas for its geometry on each call, so the position follows the current layout;
    // the result is rounded to a whole pixel.
    QPoint at(double x, double y) { return canvas()->geometry().toLocal(QPointF(x, y)).toPoint(); }
    void useTool(CanvasTool tool) { container.notifier(canvasToolProvider).set(tool); }
    // Unlike press, move and release, a tap also drains the event queue, so work queued by the
    // click is done before the next step.
    void tap(double x, double y) {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(x, y));
        drainEvents();
    }
    void press(double x, double y) { QTest::mousePress(canvas(), Qt::LeftButton, {}, at(x, y)); }
    void move(double x, double y) { QTest::mouseMove(canvas(), at(x, y)); }
    void release(double x, double y) { QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(x, y)); }
    // Takes the last QLabel found under the hint, so it depends on the order of the labels and
    // needs at least one.
    QString hint() { return canvas()->rotateHint()->findChildren<QLabel*>().back()->text(); }

    std::unique_ptr<CanvasScreen> screen;
};

}  // namespace

// The steps share one scene and must stay in order: three layers are loaded, the shape makes four
// and the pen outline five.
TEST_F(DrawingScreens, EachToolWhileItDraws) {
    // A rubber band being stretched.
    useTool(CanvasTool::shape);
    press(0.12, 0.1);
    move(0.2, 0.2);
    move(0.34, 0.42);
    screen->shoot("draw-1280-shape-band");
    // Checked with the button still down, while the band is being stretched; the new layer is
    // counted after the release.
    ASSERT_TRUE(canvas()->overlay()->overlay().rubber);
    release(0.34, 0.42);
    EXPECT_EQ(scene()->mappings.size(), 4u);

    // A pen outline: three taps, then a fourth point whose handles are being pulled out.
    useTool(CanvasTool::pen);
    tap(0.15, 0.6);
    tap(0.35, 0.58);
    tap(0.45, 0.75);
    // The button stays down until the release, so the moves pull handles out of this fourth point.
    press(0.3, 0.88);
    move(0.28, 0.88);
    move(0.22, 0.86);
    screen->shoot("draw-1280-pen-handles");
    release(0.22, 0.86);
    EXPECT_EQ(container.read(draftProvider)->size(), 4u);
    EXPECT_TRUE(container.read(draftProvider)->back().hasHandles());
    // A tap back on the first point closes the outline: the four draft points become one layer.
    tap(0.15, 0.6);
    EXPECT_EQ(scene()->mappings.size(), 5u);

    // A mask drawn on the door, then one of its points dragged.
    container.notifier(selectionProvider).select(QStringLiteral("door"));
    useTool(CanvasTool::mask);
    tap(0.7, 0.2);
    tap(0.86, 0.25);
    tap(0.8, 0.7);
    screen->shoot("draw-1280-mask-drawing");
    tap(0.7, 0.2);
    ASSERT_TRUE(layer("door")->mask);
    // Sets the tool again so the drag starts in it whatever closing the mask left active. The
    // press then hits the mask's third point.
    useTool(CanvasTool::mask);
    press(0.8, 0.7);
    move(0.78, 0.72);
    move(0.74, 0.8);
    screen->shoot("draw-1280-mask-editing");
    release(0.74, 0.8);

    // A rotation in progress shows its angle.
    useTool(CanvasTool::rotate);
    container.notifier(selectionProvider).select(QStringLiteral("floor"));
    // The floor's centre is at x 0.35 and its lower edge at y 0.92, so the drag starts just below
    // it and swings to the right and up.
    press(0.35, 0.95);
    move(0.4, 0.95);
    move(0.6, 0.85);
    EXPECT_TRUE(hint().endsWith(QChar(0x00B0)));
    screen->shoot("draw-1280-rotate-drag");
    release(0.6, 0.85);

    // A vertex pulled in transform mode scale.
    useTool(CanvasTool::select);
    container.notifier(transformModeProvider).set(TransformMode::scale);
    container.notifier(selectionProvider).select(QStringLiteral("roof"));
    press(0.6, 0.45);
    move(0.62, 0.47);
    move(0.66, 0.52);
    screen->shoot("draw-1280-scale-vertex");
    release(0.66, 0.52);

    // The vertex menu of the roof's corner that the scale kept, and the text prompt with two lines typed.
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at(0.4, 0.45));
    QMenu* menu = nullptr;
    // The button is held until the menu is visible. The assertion also guards the pointer, which
    // is used below.
    ASSERT_TRUE(runUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(widget); m && m->isVisible()) menu = m;
        return menu != nullptr;
    }));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(0.4, 0.45));
    // The condition is never true, so this simply lets events run for 100 ms before the picture is
    // taken.
    runUntil([] { return false; }, 100ms);
    saveShot(menu->grab().toImage(), "draw-vertex-menu");
    menu->close();

    useTool(CanvasTool::text);
    tap(0.3, 0.3);
    auto* prompt = qobject_cast<TextToolPrompt*>(canvas()->textPrompt());
    ASSERT_NE(prompt, nullptr);
    runUntil([] { return false; }, 100ms);
    saveShot(prompt->grab().toImage(), "draw-text-prompt-empty");
    // The empty field is one whole line of the styled font high, the hint uncut.
    EXPECT_GE(prompt->field()->viewport()->height(), prompt->field()->fontMetrics().lineSpacing());
    prompt->field()->setPlainText(QStringLiteral("Welcome\nto the show"));
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(prompt->visibleLines(), 2);
    EXPECT_FALSE(prompt->field()->verticalScrollBar()->isVisible());
    saveShot(prompt->grab().toImage(), "draw-text-prompt");
    prompt->field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    runUntil([] { return false; }, 100ms);
    // The field grows only up to four lines: two lines fit without a scroll bar, six show four and
    // need one.
    EXPECT_EQ(prompt->visibleLines(), 4);
    EXPECT_TRUE(prompt->field()->verticalScrollBar()->isVisible());
    prompt->reject();
}
