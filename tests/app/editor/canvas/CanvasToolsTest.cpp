// Taps, long presses and double taps of the canvas tools, driven as pointer events.
#include "CanvasWidgetFixture.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "editor/canvas/DraftBar.h"
#include "show/DraftNotifier.h"
#include "editor/canvas/TextToolPrompt.h"
#include "editor/canvas/VertexMenu.h"
#include "model/TextPaint.h"
#include "render/SurfaceMap.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

class CanvasTools : public CanvasWidgetFixture {
protected:
    // Tests begin with an empty output and a canvas already on show; those that need layers load
    // them under the same canvas.
    CanvasTools() {
        loadOn(QSizeF(1920, 1080), {});
        showCanvas();
    }

    // Events are drained so that the canvas has taken in the new tool before the next pointer
    // event arrives.
    void useTool(CanvasTool tool) {
        container.notifier(canvasToolProvider).set(tool);
        drainEvents();
    }
    void select(const QString& id) {
        container.notifier(selectionProvider).select(id);
        drainEvents();
    }
    // Positions are fractions of the output, turned into canvas pixels by at(), which follows the
    // current view. On a 960 × 540 canvas in the plain view (0.1, 0.6) is pixel (96, 324).
    void tap(double x, double y) {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(x, y));
        drainEvents();
    }
    void doubleTap(double x, double y) {
        const QPoint where = at(x, y);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, where);
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, where);
        // The closing release leaves the button up for the next gesture.
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, where);
        drainEvents();
    }
    // Holds the button down until the menu shows, or, when none is expected, for a while.
    QMenu* longPress(double x, double y, bool menuExpected = true) {
        const QPoint where = at(x, y);
        QTest::mousePress(canvas, Qt::LeftButton, {}, where);
        QMenu* menu = nullptr;
        // The predicate stores the menu it finds, so the wait ends as soon as one shows. When none
        // is expected nothing ends it early, and the full 1.5 s must pass to prove that no menu
        // comes.
        runUntil([&] { return (menu = visibleMenu()) != nullptr; }, menuExpected ? hangBound : 1500ms);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, where);
        return menu;
    }
    // Takes the entry as a user does: highlighted, then Return, which also closes the menu.
    void choose(QMenu* menu, const QString& text) {
        QAction* found = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == text) found = action;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(found, nullptr) << text.toStdString();
        // Closing may delete the menu, so it is watched through a QPointer, and the check below
        // accepts a menu that is gone as well as one that is hidden.
        const QPointer<QMenu> open = menu;
        menu->setActiveAction(found);
        QTest::keyClick(menu, Qt::Key_Return);
        drainEvents();
        EXPECT_TRUE(!open || !open->isVisible());
    }
    // Looked up at each call, because prompts come and go during a test. The result is null while
    // there is none.
    TextToolPrompt* prompt() { return qobject_cast<TextToolPrompt*>(canvas->textPrompt()); }
    // Types into the open prompt and presses Create.
    void answer(const QString& text) {
        // The prompt may open some time after the tap, so its appearance is awaited before typing.
        ASSERT_TRUE(runUntil([&] { return prompt() && prompt()->isVisible(); }));
        prompt()->field()->setPlainText(text);
        QTest::mouseClick(prompt()->createButton(), Qt::LeftButton);
        drainEvents();
    }
    Draft draft() { return container.read(draftProvider); }
    CanvasTool tool() { return container.read(canvasToolProvider); }
};

// Six points, so that some can be removed. The fifth, at index 4, has handles of (0.05, 0) in and
// (-0.05, 0) out, offsets from the point itself: the outline runs from right to left there.
QuadMappingPtr polygonWithCurvedFifth() {
    return layerWith("p", Shape::make({.kind = ShapeKind::polygon,
                                       .vertices = {Vertex{{0.2, 0.2}}, Vertex{{0.5, 0.1}}, Vertex{{0.8, 0.2}},
                                                    Vertex{{0.8, 0.8}}, Vertex{{0.5, 0.7}, QPointF(0.05, 0), QPointF(-0.05, 0)},
                                                    Vertex{{0.2, 0.8}}}}));
}

}  // namespace

TEST_F(CanvasTools, ThePenClosesOnItsFirstPointFromThreePointsAndClampsNewPoints) {
    useTool(CanvasTool::pen);
    tap(0.1, 0.6);
    tap(0.3, 0.6);
    tap(0.1, 0.6);
    EXPECT_EQ(draft()->size(), 3u) << "with two points the first one is not a closing target";
    container.notifier(draftProvider).clear();

    tap(0.1, 0.6);
    tap(0.3, 0.6);
    tap(0.2, 0.9);
    // This is 4.8 pixels across and 5.4 down from the first point, near enough to count as a hit.
    // It closes the outline and adds no fourth point.
    tap(0.105, 0.61);
    ASSERT_EQ(scene()->mappings.size(), 1u);
    const QuadMappingPtr drawn = scene()->mappings.back();
    EXPECT_EQ(drawn->shape->kind, ShapeKind::polygon);
    // The tight tolerance works because the taps fall on whole pixels: 0.3 × 960 = 288 and 0.9 ×
    // 540 = 486.
    EXPECT_TRUE(nearPoints(drawn->shape->points(), {{0.1, 0.6}, {0.3, 0.6}, {0.2, 0.9}}, 1e-6));
    EXPECT_EQ(selection(), drawn->id);
    EXPECT_TRUE(draft()->empty());
    EXPECT_EQ(tool(), CanvasTool::select);

    // Zoomed out a quarter and moved, so that (1.8, -0.7) lies on the view.
    useTool(CanvasTool::pen);
    // The tap lands at x = 1.8 × 960 × 0.25 + 300 = 732 and y = -0.7 × 540 × 0.25 + 200 = 105.5.
    setView(viewOf(0.25, 300, 200));
    tap(1.8, -0.7);
    ASSERT_EQ(draft()->size(), 1u);
    // Both coordinates are pulled in, to limits half an output beyond the right and the top edge.
    EXPECT_TRUE(nearPoint(draft()->front().p, {1.5, -0.5}));
}

TEST_F(CanvasTools, FinishingThePenReshapesTheSelectedBlankLayerOrAddsAWhiteOne) {
    loadOn(QSizeF(1920, 1080), {blankLayer("blank"), colourLayer("green")});
    // Ends the outline with the bar's Finish button, the other way besides tapping the first point
    // again.
    const auto drawFour = [&] {
        useTool(CanvasTool::pen);
        for (const QPointF p : {QPointF(0.1, 0.1), QPointF(0.4, 0.1), QPointF(0.4, 0.4), QPointF(0.1, 0.4)}) tap(p.x(), p.y());
        ASSERT_EQ(draft()->size(), 4u);
        QTest::mouseClick(canvas->draftBar()->finishButton(), Qt::LeftButton);
        drainEvents();
    };
    select("blank");
    drawFour();
    // Still two layers: the blank one took the outline. It is a polygon even with four corners,
    // unlike the shape tool's four-cornered result, which is a quad.
    ASSERT_EQ(scene()->mappings.size(), 2u);
    EXPECT_EQ(layer("blank")->shape->vertices.size(), 4u);
    EXPECT_EQ(layer("blank")->shape->kind, ShapeKind::polygon);

    // This layer already has a paint, so the outline must not replace its shape and goes to a new
    // layer.
    select("green");
    drawFour();
    ASSERT_EQ(scene()->mappings.size(), 3u);
    const QuadMappingPtr added = scene()->mappings.back();
    EXPECT_EQ(selection(), added->id);
    ASSERT_NE(added->paint->as<ColorPaint>(), nullptr);
    EXPECT_EQ(added->paint->as<ColorPaint>()->argb, 0xFFFFFFFFu);
    EXPECT_EQ(tool(), CanvasTool::select);
}

TEST_F(CanvasTools, AShapeTapDropsTheKindsSquareAndComesBackToSelect) {
    struct Case {
        ShapeKind kind;
        ShapeKind made;
        std::vector<QPointF> points;
    };
    // 0.4 of the output each way around the tap, so 0.5 ± 0.2. The triangle takes the middle of
    // the top side and the two lower corners; the ellipse keeps all four corners as its points.
    const std::vector<QPointF> square{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
    const Case cases[] = {
        {ShapeKind::quad, ShapeKind::quad, square},
        {ShapeKind::triangle, ShapeKind::triangle, {{0.5, 0.3}, {0.7, 0.7}, {0.3, 0.7}}},
        {ShapeKind::polygon, ShapeKind::quad, square},
        {ShapeKind::ellipse, ShapeKind::ellipse, square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shapeKindName(c.kind).toStdString());
        // Clears the layer of the previous case, so that exactly one is expected each time.
        loadOn(QSizeF(1920, 1080), {});
        container.notifier(shapeToolKindProvider).set(c.kind);
        useTool(CanvasTool::shape);
        tap(0.5, 0.5);
        ASSERT_EQ(scene()->mappings.size(), 1u);
        EXPECT_EQ(scene()->mappings.back()->shape->kind, c.made);
        EXPECT_TRUE(nearPoints(scene()->mappings.back()->shape->points(), c.points, 1e-6));
        EXPECT_EQ(tool(), CanvasTool::select);
    }
}

// The mask is drawn in the layer's surface; once there, taps leave it, drags on nothing pan, a
// double tap on its outline inserts a point and a long press removes one.
TEST_F(CanvasTools, AMaskIsDrawnThenEdited) {
    loadOn(QSizeF(1920, 1080), {layerWith("a", rect(0.2, 0.2, 0.6, 0.6))});
    select("a");
    useTool(CanvasTool::mask);
    tap(0.3, 0.3);
    tap(0.5, 0.3);
    tap(0.4, 0.5);
    tap(0.3, 0.3);
    ASSERT_TRUE(layer("a")->mask);
    // The layer spans 0.2 to 0.6, so a tap turns into (x - 0.2) / 0.4 within its surface: 0.3
    // becomes 0.25 and 0.5 becomes 0.75.
    EXPECT_TRUE(nearPoints({layer("a")->mask->vertices[0].p, layer("a")->mask->vertices[1].p, layer("a")->mask->vertices[2].p},
                           {{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}}, 1e-6));
    EXPECT_EQ(layer("a")->mask->feather, 0);
    EXPECT_FALSE(layer("a")->mask->inverted);
    EXPECT_EQ(tool(), CanvasTool::select);

    // Finishing the mask went back to select, so the tool is chosen again; as the layer now has a
    // mask, it edits instead of drawing.
    useTool(CanvasTool::mask);
    const ScenePtr masked = scene();
    tap(0.45, 0.45);
    EXPECT_EQ(scene(), masked) << "a layer with a mask ignores taps";
    drag({{0.55, 0.55}, {0.56, 0.55}, {0.6, 0.55}});
    EXPECT_EQ(scene(), masked);
    // Element (0, 3) is the view's horizontal shift: from 0.55 to 0.6 is 0.05 × 960 = 48 pixels.
    EXPECT_NEAR(view()(0, 3), 48, 1e-3) << "a drag away from the points pans";
    setView(QMatrix4x4());

    // The top edge runs from (0.3, 0.3) to (0.5, 0.3) on the output.
    const double nearEdge = 0.3 + 3 / 540.0;
    // Three pixels below the edge still counts as on it. The new point goes between the edge's two
    // ends, at index 1, and keeps the tapped position: y is (0.3056 - 0.2) / 0.4 = 0.264, not the
    // edge's 0.25.
    doubleTap(0.4, nearEdge);
    ASSERT_EQ(layer("a")->mask->vertices.size(), 4u);
    EXPECT_TRUE(nearPoint(layer("a")->mask->vertices[1].p, {0.5, (nearEdge - 0.2) / 0.4}, 1e-6));

    // Presses on the point just inserted. With four points there is one to spare, so the menu
    // offers removal.
    QMenu* menu = longPress(0.4, nearEdge);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), (std::vector<QString>{"Smooth curve", "Remove vertex"}));
    choose(menu, "Remove vertex");
    EXPECT_EQ(layer("a")->mask->vertices.size(), 3u);
}

TEST_F(CanvasTools, ALongPressOffersWhatTheVertexAllows) {
    loadOn(QSizeF(1920, 1080), {layerWith("q", rect(0.1, 0.1, 0.3, 0.3)),
                                layerWith("t", Shape::triangle({{0.5, 0.1}, {0.7, 0.4}, {0.3, 0.4}})), polygonWithCurvedFifth()});
    select("q");
    EXPECT_EQ(longPress(0.1, 0.1, false), nullptr) << "a quad's corners have no menu";

    select("t");
    QMenu* menu = longPress(0.5, 0.1);
    ASSERT_NE(menu, nullptr);
    // A triangle has no point to spare, so removal is not offered.
    EXPECT_EQ(menuTexts(menu), std::vector<QString>{"Smooth curve"});
    choose(menu, "Smooth curve");
    // A quarter of the line from the previous neighbour (0.3, 0.4) to the next (0.7, 0.4).
    const Vertex& smooth = layer("t")->shape->vertices[0];
    // The neighbours are 0.4 apart, and a quarter of that is 0.1. The handles are equal and
    // opposite, which makes the curve pass smoothly through the point.
    EXPECT_TRUE(nearPoint(*smooth.outHandle, {0.1, 0}, 1e-9));
    EXPECT_TRUE(nearPoint(*smooth.inHandle, {-0.1, 0}, 1e-9));

    select("p");
    menu = longPress(0.5, 0.7);
    ASSERT_NE(menu, nullptr);
    // A vertex that already has handles gets other entries: its curve can be recalculated or made
    // straight.
    EXPECT_EQ(menuTexts(menu), (std::vector<QString>{"Recalculate curve", "Straight vertex", "Remove vertex"}));
    choose(menu, "Straight vertex");
    EXPECT_FALSE(layer("p")->shape->vertices[4].hasHandles());
    // Losing its handles does not move the point, so the same press finds it again.
    menu = longPress(0.5, 0.7);
    ASSERT_NE(menu, nullptr);
    choose(menu, "Remove vertex");
    EXPECT_EQ(layer("p")->shape->vertices.size(), 5u);

    // An entry taken once the canvas is no longer shown changes nothing.
    menu = longPress(0.8, 0.8);
    ASSERT_NE(menu, nullptr);
    const ScenePtr before = scene();
    canvas->hide();
    // Fires the entry directly instead of through the menu's keyboard handling, which choose()
    // relies on.
    menu->actions().front()->trigger();
    drainEvents();
    EXPECT_EQ(scene(), before);
}

TEST_F(CanvasTools, TheTextToolPaintsABlankLayerOrAddsATextBoxOfTheOutputsProportions) {
    // 4:3: the box is 0.375 wide and 0.5 high, centred on the tap.
    loadOn(QSizeF(1440, 1080), {colourLayer("green")});
    useTool(CanvasTool::text);
    tap(0.5, 0.4);
    answer("   ");
    EXPECT_EQ(scene()->mappings.size(), 1u) << "a blank text makes nothing";
    EXPECT_EQ(tool(), CanvasTool::text);

    // The blank answer left the text tool active, so a new tap opens the prompt again without
    // choosing the tool.
    tap(0.5, 0.4);
    ASSERT_TRUE(runUntil([&] { return prompt() && prompt()->isVisible(); }));
    QTest::keyClicks(prompt()->field(), "Hello");
    QTest::keyClick(prompt()->field(), Qt::Key_Return);
    EXPECT_TRUE(prompt()->isVisible()) << "Return breaks the line";
    EXPECT_EQ(prompt()->field()->toPlainText(), "Hello\n");
    // Replaces what was typed. Spaces at both ends are trimmed, while the line break inside stays.
    answer("  Hello\nwall ");
    ASSERT_EQ(scene()->mappings.size(), 2u);
    const QuadMappingPtr text = scene()->mappings.back();
    // Around (0.5, 0.4) the box reaches 0.1875 to each side and 0.25 up and down. On this output
    // both sides come to 540 pixels, 0.375 × 1440 and 0.5 × 1080, so it is a square.
    EXPECT_TRUE(nearPoints(text->shape->points(), rect(0.3125, 0.15, 0.6875, 0.65)->points(), 1e-9));
    ASSERT_NE(text->paint->as<TextPaint>(), nullptr);
    EXPECT_EQ(text->paint->as<TextPaint>()->text, "Hello\nwall");
    EXPECT_EQ(text->paint->as<TextPaint>()->size, 0.2);
    EXPECT_EQ(text->name, "Text");
    EXPECT_EQ(selection(), text->id);
    EXPECT_EQ(tool(), CanvasTool::select);

    // The selected blank layer takes the text and keeps its outline.
    loadOn(QSizeF(1440, 1080), {blankLayer("blank")});
    select("blank");
    useTool(CanvasTool::text);
    tap(0.9, 0.9);
    answer("Hi");
    // No box is added at the tap: the count stays at one.
    ASSERT_EQ(scene()->mappings.size(), 1u);
    EXPECT_EQ(layer("blank")->paint->as<TextPaint>()->text, "Hi");

    // Painted while the prompt was open (an undo, a peer): a new layer takes the text.
    loadOn(QSizeF(1440, 1080), {blankLayer("blank")});
    select("blank");
    useTool(CanvasTool::text);
    tap(0.9, 0.9);
    // Changed between the tap and the answer, so what counts is whether the layer is blank when
    // the text is created, not when the canvas was tapped. The colour set here must survive.
    controller().setPaint("blank", ColorPaint::make(0xFF0000FF));
    answer("Hi");
    ASSERT_EQ(scene()->mappings.size(), 2u);
    EXPECT_NE(layer("blank")->paint->as<ColorPaint>(), nullptr);
    EXPECT_EQ(scene()->mappings.back()->paint->as<TextPaint>()->text, "Hi");

    // The canvas goes while the prompt is open: nothing happens.
    useTool(CanvasTool::text);
    tap(0.5, 0.5);
    ASSERT_TRUE(runUntil([&] { return prompt() != nullptr; }));
    const ScenePtr before = scene();
    // This case has to come last: prompt(), tap() and the other pointer helpers work through
    // canvas, which is null from here on.
    delete canvas;
    canvas = nullptr;
    drainEvents();
    EXPECT_EQ(scene(), before);
}

TEST_F(CanvasTools, TheMenuAndThePromptSpeakFourLanguages) {
    struct Case {
        const char* language;
        QString smooth, recalculate, corner, remove, title, hint, create;
    };
    const Case cases[] = {
        {"en", "Smooth curve", "Recalculate curve", "Straight vertex", "Remove vertex", "Text", "Type the text…", "Create"},
        {"pt", "Curva suave", "Recalcular curva", "Vértice reto", "Remover vértice", "Texto", "Digite o texto…", "Criar"},
        {"es", "Curva suave", "Recalcular curva", "Vértice recto", "Quitar vértice", "Texto", "Escribe el texto…", "Crear"},
        {"it", "Curva morbida", "Ricalcola curva", "Vertice dritto", "Rimuovi vertice", "Testo", "Scrivi il testo…", "Crea"},
    };
    const Vertex plain{QPointF(0.5, 0.5)};
    // One handle is enough to make a vertex count as curved; for it the smooth choice reads as
    // recalculating.
    const Vertex curved{QPointF(0.5, 0.5), QPointF(0.1, 0)};
    for (const Case& c : cases) {
        const auto l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
        EXPECT_EQ(VertexMenu::label(VertexMenu::Choice::smooth, plain, *l10n), c.smooth);
        EXPECT_EQ(VertexMenu::label(VertexMenu::Choice::smooth, curved, *l10n), c.recalculate);
        EXPECT_EQ(VertexMenu::label(VertexMenu::Choice::corner, curved, *l10n), c.corner);
        EXPECT_EQ(VertexMenu::label(VertexMenu::Choice::remove, plain, *l10n), c.remove);
        QWidget view;
        LocalizationScope::install(view, l10n);
        // The prompt takes its language from the view it is given. Declared after the view, it is
        // destroyed first, so its parent does not delete an object on the stack.
        TextToolPrompt prompt(&view);
        EXPECT_EQ(prompt.windowTitle(), c.title);
        EXPECT_EQ(prompt.field()->placeholderText(), c.hint);
        EXPECT_EQ(prompt.createButton()->text(), c.create);
    }
}
