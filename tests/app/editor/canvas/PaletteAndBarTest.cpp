/*
 * Drives the tool palette and the transform bar as real widgets: it sends them mouse and context
 * menu events, then checks both their own look and the state in the container. Control runs both
 * ways, since a click has to reach the providers and a change in the selection, tool or language
 * has to reach widgets that already exist. The widgets are children of one host view that carries
 * the translations. Menus appear asynchronously, so the tests poll for them and close each one
 * before opening the next.
 */
#include "CanvasTestSupport.h"
#include "TestSupport.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "editor/canvas/PaletteButton.h"
#include "editor/canvas/ToolPalette.h"
#include "editor/canvas/TransformBar.h"
#include "l10n/LocalizationScope.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Owns the host view for the widgets under test. Tests create them with plain `new` and the host
// as parent, so the host deletes them. As a member of the derived class it is destroyed before the
// base fixture, and the widgets go before what the base holds.
class Widgets : public EditorFixture {
protected:
    Widgets() {
        useLanguage("en");
        LocalizationScope::install(host, lookupAppLocalizations("en"));
    }

    // Polls the application's top-level widgets for a visible QMenu, for up to two seconds, and
    // returns null if none turns up. With several open, the last one listed wins, which is why
    // callers close a menu before they wait for another. The wait also gives a held button the
    // time a long press needs.
    QMenu* openMenu() {
        QMenu* menu = nullptr;
        runUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(widget); m && m->isVisible()) menu = m;
            return menu != nullptr;
        }, std::chrono::seconds(2));
        return menu;
    }

    // The view the widgets are placed in, in English.
    QWidget host;
};

}  // namespace

TEST_F(Widgets, ThePaletteSwitchesToolsAndShowsThisPlatformsKeys) {
    loadLayers({layerWith("l", rect(0.2, 0.2, 0.6, 0.6))});
    // An explicit empty selection, so the mask button's disabled state below does not depend on
    // what loading selected.
    container.notifier(selectionProvider).select(std::nullopt);
    ToolPalette& palette = *new ToolPalette(container, &host);
    palette.resize(ToolPalette::paletteWidth, 400);
    host.show();

    EXPECT_EQ(palette.toolButton(CanvasTool::rotate), nullptr) << "rotate has only its key";
    EXPECT_EQ(palette.toolButton(CanvasTool::shape)->toolTip(), "Shape: drag to draw (U)");
    EXPECT_EQ(palette.undoButton()->toolTip(), "Undo (Ctrl+Z)");
    EXPECT_EQ(palette.redoButton()->toolTip(), "Redo (Ctrl+Shift+Z)");
    EXPECT_FALSE(palette.undoButton()->isEnabled());
    EXPECT_FALSE(palette.toolButton(CanvasTool::mask)->isEnabled()) << "nothing selected";
    container.notifier(selectionProvider).select(QStringLiteral("l"));
    EXPECT_TRUE(palette.toolButton(CanvasTool::mask)->isEnabled());
    container.notifier(selectionProvider).select(QStringLiteral("group-1"));
    EXPECT_TRUE(palette.toolButton(CanvasTool::mask)->isEnabled()) << "a group counts";

    // The click has to travel through the provider: the container holds the new tool, and the
    // button's "current" property follows it.
    QTest::mouseClick(palette.toolButton(CanvasTool::pen), Qt::LeftButton);
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::pen);
    EXPECT_EQ(palette.toolButton(CanvasTool::pen)->property("current"), true);

    // Hiding the layer is the undoable edit that gives the undo button something to do. Clicking
    // it makes the layer visible again and enables redo.
    controller().setVisible(QStringLiteral("l"), false);
    EXPECT_TRUE(palette.undoButton()->isEnabled());
    QTest::mouseClick(palette.undoButton(), Qt::LeftButton);
    EXPECT_TRUE(layer("l")->visible);
    EXPECT_TRUE(palette.redoButton()->isEnabled());

    // The palette built in English stays in place and has to pick up the new texts itself. The key
    // in brackets is the same in both languages.
    LocalizationScope::install(host, lookupAppLocalizations("pt"));
    useLanguage("pt");
    EXPECT_EQ(palette.undoButton()->toolTip(), "Desfazer (Ctrl+Z)");
    EXPECT_EQ(palette.toolButton(CanvasTool::pen)->toolTip(), "Caneta — polígono (P)");
}

TEST_F(Widgets, TheShapeButtonsPickerChoosesTheKindAndTheTool) {
    ToolPalette& palette = *new ToolPalette(container, &host);
    host.show();
    // A secondary click opens the picker.
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // The context menu event goes straight to the button, because Qt delivers it as an event of
    // its own, apart from mouse presses.
    QApplication::sendEvent(palette.toolButton(CanvasTool::shape), &context);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions()) entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Quad", "Ellipse", "Triangle"}));
    // Entry 1 is "Ellipse". One choice sets two providers, the shape kind and the current tool,
    // while the button's tooltip stays the general one.
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(container.read(shapeToolKindProvider), ShapeKind::ellipse);
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::shape);
    EXPECT_EQ(palette.toolButton(CanvasTool::shape)->toolTip(), "Shape: drag to draw (U)");

    // A long press opens it too, and does not click.
    container.notifier(canvasToolProvider).set(CanvasTool::select);
    // The button stays down while openMenu() waits, which makes this a long press. The release
    // comes before the null check, so a failing test does not leave the button pressed.
    QTest::mousePress(palette.toolButton(CanvasTool::shape), Qt::LeftButton);
    menu = openMenu();
    QTest::mouseRelease(palette.toolButton(CanvasTool::shape), Qt::LeftButton);
    ASSERT_NE(menu, nullptr);
    menu->close();
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);

    // A click on the drop-down mark opens it at once, and does not click either; elsewhere a click
    // picks the tool without the picker.
    auto* shape = static_cast<PaletteButton*>(palette.toolButton(CanvasTool::shape));
    QTest::mouseClick(shape, Qt::LeftButton, {}, shape->dropDownArea().center());
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->close();
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);
    // The button's centre has to lie outside the drop-down area, or this click would open the
    // picker instead of choosing the tool.
    QTest::mouseClick(shape, Qt::LeftButton, {}, shape->rect().center());
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::shape);
}

TEST_F(Widgets, TheTransformBarShowsForTheSelectToolOnAnUnlockedLayer) {
    loadLayers({layerWith("l", rect(0.2, 0.2, 0.6, 0.6)), layerWith("locked", triangle(), {.locked = true})});
    host.resize(1000, 600);
    TransformBar* bar = new TransformBar(container, &host);
    host.show();
    bar->setWindowWidth(1000);

    struct Case {
        const char* what;
        std::optional<QString> selection;
        CanvasTool tool;
        bool shown;
    };
    const Case cases[] = {
        {"a layer with the select tool", "l", CanvasTool::select, true},
        {"a locked layer", "locked", CanvasTool::select, false},
        {"a group", "group-1", CanvasTool::select, false},
        {"nothing", std::nullopt, CanvasTool::select, false},
        {"the hand tool", "l", CanvasTool::hand, false},
        {"the pen tool", "l", CanvasTool::pen, false},
    };
    for (const Case& c : cases) {
        // Each row sets both the tool and the selection, so no row depends on the one before it.
        container.notifier(canvasToolProvider).set(c.tool);
        container.notifier(selectionProvider).select(c.selection);
        // isHidden() reports the bar's own show or hide state, whereas isVisible() would also
        // depend on its parents being shown.
        EXPECT_EQ(!bar->isHidden(), c.shown) << c.what;
    }

    container.notifier(canvasToolProvider).set(CanvasTool::select);
    container.notifier(selectionProvider).select(QStringLiteral("l"));
    EXPECT_EQ(bar->modeText()->text(), "Handle mode: Distort");
    EXPECT_FALSE(bar->modeChip(TransformMode::scale)->icon().isNull()) << "icons from 700 px on";
    // The limit is inclusive: 699 px drops the icons and leaves the text, 700 px brings them back.
    bar->setWindowWidth(699);
    EXPECT_TRUE(bar->modeChip(TransformMode::scale)->icon().isNull());
    EXPECT_EQ(bar->modeChip(TransformMode::scale)->text(), "Scale");
    bar->setWindowWidth(700);
    EXPECT_FALSE(bar->modeChip(TransformMode::scale)->icon().isNull());

    QTest::mouseClick(bar->modeChip(TransformMode::skew), Qt::LeftButton);
    EXPECT_EQ(container.read(transformModeProvider), TransformMode::skew);
    EXPECT_EQ(bar->modeChip(TransformMode::skew)->property("selected"), true);
    EXPECT_EQ(bar->modeText()->text(), "Handle mode: Skew");
    EXPECT_EQ(bar->actionButton(TransformAction::flipV)->toolTip(), "Flip vertical");
    const std::vector<QPointF> before = layer("l")->shape->points();
    QTest::mouseClick(bar->actionButton(TransformAction::rotate180), Qt::LeftButton);
    // A half turn leaves the rectangle covering the same area, so the difference is in the vertex
    // order: the corner at (0.2, 0.2) moves to (0.6, 0.6).
    EXPECT_FALSE(nearPoints(layer("l")->shape->points(), before));
    // The bar never wider than the room it is given; short of room, a chip's tooltip names its mode.
    EXPECT_LE(bar->sizeFor(300).width(), 300);
    EXPECT_EQ(bar->modeChip(TransformMode::scale)->text(), "");
    EXPECT_EQ(bar->modeChip(TransformMode::scale)->toolTip(), "Scale");
    // Called for its effect on the chips; the returned size is not needed.
    bar->sizeFor(2000);
    EXPECT_EQ(bar->modeChip(TransformMode::scale)->text(), "Scale");
}
