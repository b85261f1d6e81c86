/*
 * Checks the toolbar's resolution, transition and zoom menus together with the functions that work
 * out their figures. A menu is filled from the current state each time, so the tests fill it,
 * trigger an entry, and fill it again when they need the new check marks. The triggered entries
 * write to the scene, the canvas transform or the view settings, and the results are read back
 * from there or from the button's label. The label follows a change without a new fill.
 */
#include "EditorScreenSupport.h"

#include "show/CanvasTransform.h"
#include "show/SceneNotifier.h"
#include "show/ViewSettingsNotifier.h"
#include "widgets/ValueSlider.h"
#include "editor/screen/CustomResolutionDialog.h"
#include "editor/screen/ResolutionMenu.h"
#include "editor/screen/ToolbarFigures.h"
#include "editor/screen/TransitionMenu.h"
#include "editor/screen/ZoomMenu.h"
#include "platform/DisplayProvider.h"

#include <QLineEdit>
#include <QToolButton>

namespace brivon::testing {
namespace {

class ToolbarMenusTest : public EditorScreenFixture {
protected:
    void setResolution(const QSizeF& size) { controller().setResolution(size); }
    QSizeF resolution() { return scene()->outputs.front()->resolution; }
    QStringList checked(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (action->isChecked()) texts << action->text();
        return texts;
    }
    double zoom() { return canvasZoomOf(container.read(canvasTransformProvider)->matrix()); }
    // Selects the old text first so the keys replace it. Return is what hands the typed value
    // over.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(ToolbarMenusTest, ResolutionMenuShowsTheSizeChecksAPresetAndSetsOne) {
    ResolutionMenu menu(container, false, &host);
    EXPECT_EQ(menu.button()->text(), "1920×1080");
    QMenu* items = menu.fill();
    EXPECT_EQ(textsOf(items), (QStringList{"HD 1280×720", "Full HD 1920×1080", "WXGA 1280×800", "XGA 1024×768",
                                           "WUXGA 1920×1200", "4K 3840×2160", "Custom…"}))
        << "no projector item without a display";
    EXPECT_EQ(checked(items), QStringList{"Full HD 1920×1080"});
    actionNamed(items, "XGA 1024×768")->trigger();
    EXPECT_EQ(resolution(), QSizeF(1024, 768));
    EXPECT_EQ(menu.button()->text(), "1024×768");

    // A size that matches no preset still appears on the button but leaves every entry unchecked.
    setResolution({1000, 1000});
    EXPECT_EQ(menu.button()->text(), "1000×1000");
    EXPECT_TRUE(checked(menu.fill()).isEmpty());

    // The compact button tells the size in its tool tip.
    ResolutionMenu compact(container, true, &host);
    EXPECT_EQ(compact.button()->toolTip(), "Resolution: 1000×1000");
}

TEST_F(ToolbarMenusTest, FiguresOfTheMenus) {
    EXPECT_EQ(toolbarFigures::projectorPixels(ExternalDisplayInfo{1920, 1080, 2}), QSize(3840, 2160));
    EXPECT_EQ(toolbarFigures::projectorPixels(std::nullopt), std::nullopt);
    // Each side is rounded by itself: 1279.5 goes up to 1280 and 719.4 goes down to 719.
    EXPECT_EQ(toolbarFigures::resolutionText({1279.5, 719.4}), "1280×719");
    // 1920 / 1080 is 1.7777…, shown with three decimals as 1.778.
    EXPECT_EQ(toolbarFigures::customSummary(1920, 1080), "1920×1080 · 1.778:1");
    const auto l10n = lookupAppLocalizations("en");
    // 500 ms is none of the menu's presets and is written in milliseconds. The preset of 300 ms is
    // written in seconds, with a comma.
    EXPECT_EQ(toolbarFigures::transitionText(std::chrono::milliseconds(500), *l10n), "500 ms");
    EXPECT_EQ(toolbarFigures::transitionText(std::chrono::milliseconds(300), *l10n), "0,3 s");
    EXPECT_EQ(toolbarFigures::transitionText(Duration(0), *l10n), "Cut");
    EXPECT_EQ(toolbarFigures::zoomText(1.004), "100%");
    // The pivot keeps its place: (500, 300) stays where it was at zoom 2.
    const QMatrix4x4 twice = toolbarFigures::zoomedMatrix({}, 2, {500, 300});
    // Zooming by 2 alone would move x = 500 to 1000, so the matrix also has to shift by -500, and
    // by -300 in y.
    EXPECT_EQ(twice.map(QPointF(500, 300)), QPointF(500, 300));
    EXPECT_DOUBLE_EQ(canvasZoomOf(twice), 2);
    // A zoom this close to 1 snaps to the identity, which drops the shift left over from zoom 2 as
    // well.
    EXPECT_TRUE(toolbarFigures::zoomedMatrix(twice, 1.0005, {10, 10}).isIdentity());
}

TEST_F(ToolbarMenusTest, CustomResolutionKeepsTypedValuesWithinItsLimits) {
    CustomResolutionDialog dialog({1920, 1080}, &host);
    EXPECT_EQ(dialog.summary()->text(), "1920×1080 · 1.778:1");
    EXPECT_EQ(dialog.widthSlider()->divisions(), 472);
    EXPECT_EQ(dialog.heightSlider()->divisions(), 258);
    type(dialog.widthSlider()->field(), "100");
    EXPECT_EQ(dialog.chosen(), QSize(100, 1080)) << "outside the slider, inside 64 .. 16384";
    // 20000 is above the upper limit and ends at 16384, while the width typed before is kept.
    type(dialog.heightSlider()->field(), "20000");
    EXPECT_EQ(dialog.chosen(), QSize(100, 16384));
    // Text that is not a number leaves the last valid height in place.
    type(dialog.heightSlider()->field(), "abc");
    EXPECT_EQ(dialog.chosen(), QSize(100, 16384));

    // Apply sets the rounded values; Cancel changes nothing.
    ResolutionMenu menu(container, false, &host);
    // Prepared before custom() is called, since that call opens the dialog and has to find its
    // answer waiting.
    onNextPopup([](QWidget* open) {
        auto* custom = qobject_cast<CustomResolutionDialog*>(open);
        ASSERT_NE(custom, nullptr);
        custom->widthSlider()->field()->setText("1000.5");
        QTest::keyClick(custom->widthSlider()->field(), Qt::Key_Return);
        custom->accept();
    });
    menu.custom();
    // 1000.5 is rounded to 1001. The height is still 1080 because the first dialog was never
    // applied to the scene.
    EXPECT_EQ(resolution(), QSizeF(1001, 1080));
    onNextPopup([](QWidget* open) { qobject_cast<QDialog*>(open)->reject(); });
    menu.custom();
    EXPECT_EQ(resolution(), QSizeF(1001, 1080));
}

TEST_F(ToolbarMenusTest, TransitionMenuLabelsAndSetsPresets) {
    TransitionMenu menu(container, false, &host);
    controller().setTransition(std::chrono::milliseconds(500));
    EXPECT_EQ(menu.button()->text(), "500 ms");
    QMenu* items = menu.fill();
    EXPECT_EQ(textsOf(items), (QStringList{"Cut", "0,3 s", "1 s", "2 s"}));
    // 500 ms is set but is not offered as a preset, so no entry may look chosen.
    EXPECT_TRUE(checked(items).isEmpty());
    actionNamed(items, "0,3 s")->trigger();
    EXPECT_EQ(scene()->transition, std::chrono::milliseconds(300));
    EXPECT_EQ(checked(menu.fill()), QStringList{"0,3 s"});
}

TEST_F(ToolbarMenusTest, ZoomMenuPresetsSliderAndToggles) {
    // The function gives the point that stays in place while zooming. It is passed as a function,
    // so the menu can ask for it when it is needed.
    ZoomMenu menu(container, false, [] { return QPointF(400, 300); }, &host);
    QMatrix4x4 near1;
    // Zoom 1.004 rounds to 100 %, so the label and the check mark already say 100 %, yet the view
    // is also shifted. Choosing the checked entry must still reset both.
    near1.scale(1.004f, 1.004f);
    near1.translate(30, 0);
    container.read(canvasTransformProvider)->setMatrix(near1);
    EXPECT_EQ(menu.button()->text(), "100%");
    QMenu* items = menu.fill();
    EXPECT_EQ(checked(items), QStringList{"100%"});
    EXPECT_FALSE(textsOf(items).contains("Grid")) << "the full toolbar has its own toggles";
    actionNamed(items, "100%")->trigger();
    EXPECT_TRUE(container.read(canvasTransformProvider)->matrix().isIdentity()) << "pan and zoom reset";

    menu.fill();
    // The field takes per cent, so 1000 means a zoom of 10.
    type(menu.slider()->field(), "1000");
    EXPECT_DOUBLE_EQ(zoom(), 10);
    type(menu.slider()->field(), "5");
    // 5 % is below the lower limit and ends at 10 %. The comparison allows a small difference
    // because QMatrix4x4 stores floats.
    EXPECT_NEAR(zoom(), 0.1, 1e-6);
    actionNamed(menu.fill(), "Fit to screen")->trigger();
    EXPECT_TRUE(container.read(canvasTransformProvider)->matrix().isIdentity());

    ZoomMenu compact(container, true, [] { return QPointF(400, 300); }, &host);
    QMenu* withToggles = compact.fill();
    // Only the last three entries are compared, because the toggles follow the zoom entries in the
    // compact menu.
    EXPECT_EQ(textsOf(withToggles).mid(textsOf(withToggles).size() - 3),
              (QStringList{"Rulers", "Grid", "Checkerboard background (where there is no layer)"}));
    QAction* grid = actionNamed(withToggles, "Grid");
    // The mark on the action lets a user switch several toggles without opening the menu again.
    EXPECT_TRUE(grid->property("keepsMenuOpen").toBool());
    grid->trigger();
    EXPECT_TRUE(container.read(viewSettingsProvider).grid);
}

}  // namespace
}  // namespace brivon::testing
