/*
 * Drives the properties panel as a user does, by clicking, typing and answering popups, and checks
 * what the scene holds afterwards. Edits go the other way as well: the tests change the scene
 * through the controller and look at what the panel then shows. Layers are loaded and selected
 * first, then the panel is opened on the host window, and its page is reachable from there on. The
 * last tests render the panel and examine the picture, for cut texts and for the contrast of
 * locked controls.
 */
#include "PanelsTestSupport.h"
#include "PickerTestSupport.h"
#include "Contrast.h"
#include "ShownWhole.h"

#include "show/CanvasToolNotifier.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/ElidedLabel.h"
#include "widgets/KeyframeButton.h"
#include "widgets/SwatchGrid.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/ValueSlider.h"
#include "editor/library/LibraryGrid.h"
#include "editor/library/LibraryTile.h"
#include "editor/panels/ContentSection.h"
#include "editor/panels/EffectTile.h"
#include "editor/panels/EffectsEditor.h"
#include "editor/panels/GroupProperties.h"
#include "editor/panels/LayerNameField.h"
#include "editor/panels/LayerProperties.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/LockedBanner.h"
#include "editor/panels/MaskSection.h"
#include "editor/panels/ModulationPropUi.h"
#include "editor/panels/MeshSection.h"
#include "editor/panels/MeshStepper.h"
#include "editor/panels/PropertiesHeader.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ShapeSection.h"
#include "editor/panels/SwitchRow.h"
#include "editor/panels/TextEditor.h"
#include "editor/panels/VerticesSection.h"
#include "editor/pickers/ContentPicker.h"
#include "model/TextPaint.h"

#include <QComboBox>
#include <QImage>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// The panel is built by open() and not by the constructor, so a test can set up the scene and the
// language first.
class Properties : public MediaFixture {
protected:
    void open(int width = 320) {
        panel = new PropertiesPanel(container, &host);
        panel->resize(width, 800);
        showHost();
    }
    // Valid only after open(), as the panel does not exist before.
    LayerProperties* page() { return panel->layerPage(); }
    void select(const QString& id) { container.notifier(selectionProvider).select(id); }

    // A quad over the default 1920 × 1080 output, selected.
    void quadLayer(QuadMappingPtr extra = nullptr) {
        std::vector<QuadMappingPtr> layers{colourLayer("cor-1")};
        if (extra) layers.push_back(extra);
        // The extra layer is loaded but not selected; it shows whether an edit spills over to a
        // neighbour.
        loadLayers(layers);
        select("cor-1");
    }

    // Opens the content picker from `button`, runs `act` on it and waits for it to close.
    void throughPicker(QWidget* button, std::function<void(ContentPicker*)> act) {
        bool opened = false;
        onNextPopup([&](QWidget* open) {
            auto* picker = qobject_cast<ContentPicker*>(open);
            if (!picker) {
                ADD_FAILURE() << "no content picker";
                // Closes whatever opened instead, so that the click can return and the test fails
                // rather than hangs.
                QTest::keyClick(open, Qt::Key_Escape);
                return;
            }
            opened = true;
            act(picker);
        });
        click(button);
        // Catches a button that opens nothing, in which case act was never run.
        EXPECT_TRUE(opened);
    }

    static QStringList tabTitles(ContentPicker* picker) {
        QStringList titles;
        for (int i = 0; i < picker->tabs()->count(); ++i) titles << picker->tabs()->tabText(i);
        return titles;
    }

    QPointer<PropertiesPanel> panel;
};

// True for a widget that is not hidden itself nor inside a hidden parent. Being scrolled out of
// view does not matter, which suits a column longer than its window.
bool shown(QWidget* widget) {
    return widget->isVisibleTo(widget->window());
}

}  // namespace

TEST_F(Properties, TheSelectionDecidesWhatIsShown) {
    // Sits on the second output, while the editor shows the first, so that selecting it must leave
    // the panel empty.
    const auto other = colourLayer("elsewhere", "out-2");
    const ScenePtr start = Scene::defaultScene()->copyWith(
        {.outputs = std::vector{Scene::defaultScene()->outputs.front(),
                                 OutputDef::make({.id = "out-2", .name = "Side", .resolution = QSizeF(800, 600)})},
         .mappings = std::vector{colourLayer("a")->copyWith({.groupId = "pasta-1"}), colourLayer("b")->copyWith({.groupId = "pasta-1"}), other},
         .groups = std::vector{LayerGroup::make({.id = "pasta-1", .name = "Stage"})}});
    controller().load(start);
    container.notifier(selectionProvider).select(std::nullopt);
    open();
    EXPECT_EQ(panel->shownPage(), panel->emptyText());
    EXPECT_EQ(panel->emptyText()->text(), "Select a layer to edit.");
    select("elsewhere");
    EXPECT_EQ(panel->shownPage(), panel->emptyText()) << "a layer of another output";

    // Folders are selected through the same holder as layers; the id alone decides which page
    // comes up.
    select("pasta-1");
    GroupProperties* folder = panel->groupPage();
    ASSERT_EQ(panel->shownPage(), folder);
    EXPECT_EQ(folder->name()->text(), "Stage");
    EXPECT_EQ(folder->count()->text(), "2 layers");
    // A folder's values cannot be keyframed, so its page carries no diamonds.
    EXPECT_TRUE(folder->findChildren<KeyframeButton*>().empty());
    QStringList texts;
    for (QLabel* label : folder->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    EXPECT_TRUE(texts.contains("Folder") && texts.contains("Visible")) << texts.join(", ").toStdString();

    click(folder->visibleSwitch()->toggle());
    EXPECT_FALSE(scene()->groupById("pasta-1")->visible);
    // The field takes percent and the scene stores a fraction: 40 becomes 0.4, and 250 would be
    // 2.5 but is held at 1.0.
    typeInto(folder->opacityRow()->field(), "40");
    EXPECT_DOUBLE_EQ(scene()->groupById("pasta-1")->opacity, 0.4);
    typeInto(folder->opacityRow()->field(), "250");
    EXPECT_DOUBLE_EQ(scene()->groupById("pasta-1")->opacity, 1.0) << "clamped by the scene";
    click(folder->ungroupButton());
    EXPECT_FALSE(scene()->groupById("pasta-1"));
    EXPECT_EQ(scene()->mappings.size(), 3u) << "the layers stay";
    // The selected id no longer names anything, so the panel falls back to its empty text.
    EXPECT_EQ(panel->shownPage(), panel->emptyText());
}

TEST_F(Properties, VertexRowsAreInOutputPixelsAndFollowTheShapeKind) {
    // On the 1920 × 1080 output the first corner (0.25, 0.5) is 0.25 × 1920 = 480 and 0.5 × 1080 =
    // 540 pixels.
    loadLayers({colourLayer("cor-1", "out-1", Shape::quad({{0.25, 0.5}, {0.75, 0.2}, {0.75, 0.8}, {0.25, 0.8}}))});
    select("cor-1");
    open();
    VerticesSection* vertices = page()->vertices();
    ASSERT_EQ(vertices->vertices().size(), 4u);
    // A reference into the section's list, used only until the shape changes; after that the rows
    // are looked up again.
    const VerticesSection::VertexRows& topLeft = vertices->vertices().front();
    EXPECT_EQ(topLeft.caption->text(), "Top left");
    EXPECT_EQ(vertices->vertices().back().caption->text(), "Bottom left");
    EXPECT_EQ(topLeft.x->field()->text(), "480");
    EXPECT_EQ(topLeft.y->field()->text(), "540");
    // −960 .. 2880: 480 lies at three eighths of the slider, 540 of −540 .. 1620 at half.
    EXPECT_NEAR(double(topLeft.x->slider()->value()) / topLeft.x->slider()->maximum(), 0.375, 1e-4);
    EXPECT_NEAR(double(topLeft.y->slider()->value()) / topLeft.y->slider()->maximum(), 0.5, 1e-4);
    // 960 / 1920 = 0.5. Only x was typed, so y keeps its 0.5.
    typeInto(topLeft.x->field(), "960");
    EXPECT_EQ(layer("cor-1")->corners().front(), QPointF(0.5, 0.5));

    EXPECT_TRUE(shown(page()->mesh()));
    EXPECT_TRUE(shown(page()->fillOutputButton()));
    // Named corners, the mesh and filling the output belong to the quad. A triangle has numbered
    // vertices instead and hides the other two.
    click(page()->shape()->kindButton(ShapeKind::triangle));
    EXPECT_EQ(layer("cor-1")->shape->kind, ShapeKind::triangle);
    ASSERT_EQ(vertices->vertices().size(), 3u);
    EXPECT_EQ(vertices->vertices()[2].caption->text(), "Vertex 3");
    EXPECT_FALSE(shown(page()->mesh()));
    EXPECT_FALSE(shown(page()->fillOutputButton()));
    EXPECT_TRUE(page()->shape()->kindButton(ShapeKind::triangle)->isChecked());

    // Going back must restore the fourth row, the corner names and the mesh section, not merely
    // the shape.
    click(page()->shape()->kindButton(ShapeKind::quad));
    ASSERT_EQ(vertices->vertices().size(), 4u);
    EXPECT_EQ(vertices->vertices()[0].caption->text(), "Top left");
    EXPECT_TRUE(shown(page()->mesh()));
    click(page()->fillOutputButton());
    EXPECT_EQ(layer("cor-1")->corners(), QuadMapping::defaultCorners(1));

    // Taken after the corners were reset, so the difference comes from the rotation alone.
    const QPointF before = layer("cor-1")->corners()[1];
    click(page()->shape()->rotateRightButton());
    EXPECT_NE(layer("cor-1")->corners()[1], before);
}

TEST_F(Properties, ContentRowsClampAndCenterAppearsOnceMoved) {
    quadLayer();
    open();
    ContentSection* content = page()->content();
    EXPECT_FALSE(shown(content->centerButton()));
    EXPECT_FALSE(shown(content->rangeButton())) << "no video";

    // Percent again, held between 1 % and 1000 %: 1000 gives 10, 0 is raised to 0.01. The order
    // matters, as 150 comes last and leaves a scale other than 1, which brings up the centre
    // button.
    const struct {
        const char* typed;
        double scale;
    } cases[] = {{"1000", 10}, {"0", 0.01}, {"150", 1.5}};
    for (const auto& c : cases) {
        typeInto(content->scaleRow()->field(), c.typed);
        EXPECT_DOUBLE_EQ(layer("cor-1")->content.scale, c.scale) << c.typed;
    }
    EXPECT_TRUE(shown(content->centerButton()));
    typeInto(content->xRow()->field(), "-25");
    EXPECT_DOUBLE_EQ(layer("cor-1")->content.offset.x(), -0.25);

    // While recording, an edit becomes a keyframe. Centring touches position, scale and rotation,
    // so one click has to animate four properties.
    setRecording(true);
    click(content->centerButton());
    for (const AnimProp& prop : {AnimProp::contentX(), AnimProp::contentY(), AnimProp::contentScale(), AnimProp::contentRotation()})
        EXPECT_TRUE(layer("cor-1")->isPropAnimated(prop)) << prop.name().toStdString();
    // The content is back at its defaults here, so the keyframes are what keeps the button
    // visible.
    EXPECT_TRUE(shown(content->centerButton())) << "keyframed content keeps the button";
    EXPECT_TRUE(shown(page()->header()->recordingMark()));
    // The layer stays animated when recording stops, and the header changes to the mark for that.
    setRecording(false);
    EXPECT_TRUE(shown(page()->header()->animatedMark()));
    EXPECT_EQ(page()->header()->animatedMark()->toolTip(), "Animated layer: changes to animated properties become keyframes");

    click(content->lumaKey()->toggle());
    EXPECT_TRUE(layer("cor-1")->lumaKey);
}

TEST_F(Properties, TheRowsAboveTheSectionsWriteTheLayer) {
    quadLayer();
    open();
    typeInto(page()->opacityRow()->field(), "35");
    EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, 0.35);
    typeInto(page()->opacityRow()->field(), "180");
    EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, 1.0);

    QLineEdit* name = page()->nameField()->field();
    // Spaces at both ends are dropped before storing, and the field then shows the stored name,
    // not the typed one.
    typeInto(name, "  Wall  ");
    EXPECT_EQ(layer("cor-1")->name, "Wall");
    EXPECT_EQ(name->text(), "Wall") << "the name stored";
    // A name being typed stays through a rename elsewhere, and is what Enter stores.
    name->setFocus();
    // Selecting everything lets the typed characters replace the old name instead of joining it.
    name->selectAll();
    QTest::keyClicks(name, "Draft");
    // The scene changes under the field while the user types; writing the new name into it would
    // destroy the draft.
    controller().rename("cor-1", "Elsewhere");
    EXPECT_EQ(name->text(), "Draft") << "a field being typed into keeps its text";
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(layer("cor-1")->name, "Draft");
    // A focused field is left alone with nothing typed too; once the focus goes, and without it,
    // the field shows the layer's name.
    name->setFocus();
    controller().rename("cor-1", "Elsewhere");
    EXPECT_EQ(name->text(), "Draft") << "focused, nothing typed";
    name->clearFocus();
    EXPECT_EQ(name->text(), "Elsewhere") << "the focus gone";
    // Undoes the second rename, so the layer is called Draft again, and the unfocused field
    // follows at once.
    controller().undo();
    EXPECT_EQ(name->text(), "Draft") << "not focused";

    EXPECT_FALSE(shown(page()->textEditor()));
    ASSERT_TRUE(shown(page()->colourButton()));
    // Set up before the click, because the colour sheet keeps the click from returning until it is
    // closed.
    onNextPopup([](QWidget* open) {
        auto* sheet = qobject_cast<ColorPickerSheet*>(open);
        ASSERT_NE(sheet, nullptr);
        click(sheet->swatches(), sheet->swatches()->centreOf(0));
        click(sheet->useButton());
    });
    click(page()->colourButton());
    // The first swatch is opaque white.
    EXPECT_EQ(layer("cor-1")->paint->as<ColorPaint>()->argb, 0xFFFFFFFFu);

    click(page()->effects()->strokeTile()->toggle());
    EXPECT_TRUE(layer("cor-1")->effects.stroke.has_value());

    // The paint decides which editor is there: changing it to text swaps the colour button for the
    // text editor.
    controller().setPaint("cor-1", TextPaint::make({.text = "Hi"}));
    EXPECT_TRUE(shown(page()->textEditor()));
    EXPECT_FALSE(shown(page()->colourButton()));
}

TEST_F(Properties, MeshSwitchStepsAndFlattens) {
    quadLayer();
    open();
    MeshSection* mesh = page()->mesh();
    EXPECT_FALSE(shown(mesh->columns()));
    click(mesh->meshSwitch()->toggle());
    ASSERT_TRUE(layer("cor-1")->mesh);
    // Switching the mesh on must not move the picture, so it starts as a flat grid of 3 × 3.
    EXPECT_EQ(*layer("cor-1")->mesh, *MeshWarp::flat(3, 3));
    EXPECT_FALSE(mesh->flattenButton()->isEnabled());
    // Moving one point by 0.02 is enough to make the mesh uneven, and flattening has something to
    // do from then on.
    controller().moveMeshPointBy("cor-1", 5, QPointF(0.02, 0));
    EXPECT_TRUE(mesh->flattenButton()->isEnabled());
    click(mesh->flattenButton());
    EXPECT_TRUE(layer("cor-1")->mesh->isFlat());

    // Starts at 3 columns, so nine clicks reach 12 and the last three fall on a disabled button
    // without effect.
    for (int i = 0; i < 12; ++i) click(mesh->columns()->plusButton());
    EXPECT_EQ(layer("cor-1")->mesh->cols, 12);
    EXPECT_FALSE(mesh->columns()->plusButton()->isEnabled());
    // The rows go from 3 to 2 to 1; the third click meets the lower limit and changes nothing.
    for (int i = 0; i < 3; ++i) click(mesh->rows()->minusButton());
    EXPECT_EQ(layer("cor-1")->mesh->rows, 1);
    EXPECT_FALSE(mesh->rows()->minusButton()->isEnabled());
    EXPECT_TRUE(mesh->rows()->plusButton()->isEnabled());

    // Changing the shape removes the mesh from the layer itself, beyond hiding its section.
    click(page()->shape()->kindButton(ShapeKind::triangle));
    EXPECT_FALSE(layer("cor-1")->mesh) << "a triangle carries no mesh";
}

TEST_F(Properties, MaskFeatherKeepsTypedValuesAndTheActionsAct) {
    quadLayer();
    open();
    MaskSection* mask = page()->mask();
    ASSERT_TRUE(shown(mask->drawButton()));
    click(mask->drawButton());
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::mask);
    // Put back so that the later check of the edit button proves that this button sets the tool
    // too.
    container.notifier(canvasToolProvider).set(CanvasTool::select);

    controller().setMask("cor-1", LayerMask::make({.vertices = {Vertex{.p = {0, 0}}, Vertex{.p = {1, 0}}, Vertex{.p = {1, 1}}}}));
    EXPECT_FALSE(shown(mask->drawButton()));
    // The typed value goes beyond what the slider can show: the slider stops at its end while the
    // layer keeps 300. The layer's own limit is 400, as the 500 typed next shows.
    typeInto(mask->featherRow()->field(), "300");
    EXPECT_DOUBLE_EQ(layer("cor-1")->mask->feather, 300);
    EXPECT_EQ(mask->featherRow()->slider()->value(), mask->featherRow()->slider()->maximum());
    typeInto(mask->featherRow()->field(), "500");
    EXPECT_DOUBLE_EQ(layer("cor-1")->mask->feather, 400);
    click(mask->invertSwitch()->toggle());
    EXPECT_TRUE(layer("cor-1")->mask->inverted);
    click(mask->editButton());
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::mask);
    click(mask->removeButton());
    EXPECT_FALSE(layer("cor-1")->mask);
    // Without a mask the section returns to its first state and offers drawing again.
    EXPECT_TRUE(shown(mask->drawButton()));
}

TEST_F(Properties, ALockedLayerIsShownInertUnderTheBanner) {
    loadLayers({colourLayer("cor-1")->copyWith({.locked = true})});
    select("cor-1");
    open();
    LockedBanner* banner = page()->banner();
    ASSERT_TRUE(shown(banner));
    EXPECT_EQ(banner->text()->text(), "Layer locked: unlock to edit.");
    EXPECT_FALSE(page()->body()->isEnabled());
    // The fade is a graphics effect on the body, so the banner outside it stays at full strength.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(page()->body()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.7);
    // Scenes are replaced and not changed in place, so the same pointer afterwards means that no
    // edit got through.
    const ScenePtr before = scene();
    click(page()->content()->lumaKey()->toggle());
    click(page()->shape()->rotateRightButton());
    EXPECT_EQ(scene(), before);

    // The banner has to lie outside the disabled body, or the layer could not be unlocked from
    // here.
    click(banner->unlockButton());
    EXPECT_FALSE(layer("cor-1")->locked);
    EXPECT_FALSE(shown(banner));
    EXPECT_TRUE(page()->body()->isEnabled());
    // The effect is taken off altogether, not just set to full opacity.
    EXPECT_EQ(page()->body()->graphicsEffect(), nullptr);
    // An edit that succeeds shows that the controls work again and do not merely look enabled.
    typeInto(page()->opacityRow()->field(), "50");
    EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, 0.5);
}

TEST_F(Properties, FillOpensThePickerWithoutTextAndFillsThisLayer) {
    // The second layer is there to show that filling changes the selected one alone.
    quadLayer(colourLayer("cor-2"));
    open();
    QStringList tabs;
    throughPicker(page()->content()->fillButton(), [&](ContentPicker* picker) {
        tabs = tabTitles(picker);
        picker->reject();
    });
    // Text is missing from the tabs: this picker fills an existing layer, whereas the one for new
    // layers has a text tab.
    EXPECT_EQ(tabs, (QStringList{"Effects", "My media", "Import", "Color"}));
    EXPECT_EQ(scene()->mappings.size(), 2u);

    throughPicker(page()->content()->fillButton(), [](ContentPicker* picker) {
        LibraryGrid* grid = picker->library();
        // The tiles arrive after the picker has opened, so front() must wait until there is one.
        runUntil([&] { return !grid->tiles().empty(); });
        click(grid->tiles().front());
    });
    ASSERT_EQ(scene()->mappings.size(), 2u) << "no new layer";
    const QuadMappingPtr filled = layer("cor-1");
    ASSERT_EQ(filled->clips.size(), 1u);
    // The effect is a video held as a clip of the layer, and the layer's own paint becomes none
    // instead of keeping the colour.
    EXPECT_EQ(filled->paint->kind(), PaintKind::none);
    EXPECT_TRUE(layer("cor-2")->clips.empty());
    EXPECT_TRUE(shown(page()->content()->rangeButton())) << "the layer now plays a video";
}

// The layers panel's add sheet goes through the same picker, with its text tab.
TEST_F(Properties, LayerWithContentAddsWhatThePickerGives) {
    // A size other than the default, so that the corners expected below depend on the resolution.
    controller().load(Scene::defaultScene()->copyWith({.resolution = QSizeF(1024, 768)}));
    auto* layers = new LayersPanel(container, &host);
    layers->resize(320, 600);
    showHost();
    // Two popups follow each other here: the add sheet, then the picker. The handler for the
    // picker is armed inside the sheet's handler, before the entry is chosen, since choosing it
    // opens the picker.
    const auto addThroughPicker = [&](std::function<void(ContentPicker*)> act) {
        onNextPopup([&](QWidget* sheet) {
            EXPECT_EQ(entriesOf(sheet), (QStringList{"Blank layer", "Layer with content…"}));
            onNextPopup([&](QWidget* open) {
                auto* picker = qobject_cast<ContentPicker*>(open);
                if (picker)
                    act(picker);
                else
                    ADD_FAILURE() << "no content picker";
            });
            choose(sheet, "Layer with content…");
        });
        click(layers->addButton());
    };

    addThroughPicker([](ContentPicker* picker) {
        picker->tabs()->setCurrentIndex(ContentPicker::textTab);
        // Lets the tab just chosen be laid out, so the click meets the button at its final place.
        drainEvents();
        click(picker->textButton());
    });
    ASSERT_EQ(scene()->mappings.size(), 1u);
    const QuadMappingPtr text = scene()->mappings.front();
    EXPECT_NE(text->paint->as<TextPaint>(), nullptr);
    EXPECT_EQ(text->name, "Text");
    EXPECT_EQ(text->shape->kind, ShapeKind::quad);
    const std::vector<QPointF> corners = text->corners();
    ASSERT_EQ(corners.size(), 4u);
    // The corners span 0.375 × 1024 = 384 by 0.5 × 768 = 384 pixels: a centred square in output
    // pixels, although the fractions differ.
    EXPECT_NEAR(corners[0].x(), 0.3125, 1e-9);
    EXPECT_NEAR(corners[0].y(), 0.25, 1e-9);
    EXPECT_NEAR(corners[2].x(), 0.6875, 1e-9);
    EXPECT_NEAR(corners[2].y(), 0.75, 1e-9);

    addThroughPicker([](ContentPicker* picker) {
        LibraryGrid* grid = picker->library();
        runUntil([&] { return !grid->tiles().empty(); });
        click(grid->tiles().front());
    });
    ASSERT_EQ(scene()->mappings.size(), 2u);
    // The new layer is also selected, which is how it is found here; the text layer added before
    // has no clip.
    EXPECT_EQ(layer(*selection())->clips.size(), 1u) << "an effect becomes a new video layer";

    addThroughPicker([](ContentPicker* picker) { picker->reject(); });
    EXPECT_EQ(scene()->mappings.size(), 2u) << "a dismissed picker adds nothing";
}

TEST_F(Properties, NothingThePanelShowsIsCutAtTheColumnsDefaultWidthInAnyLanguage) {
    const Modulation bass = defaultModulation("cor-1.mod1", std::nullopt).copyWith({.source = AudioSource::bass});
    const auto mask = LayerMask::make({.vertices = {Vertex{.p = {0.1, 0.1}}, Vertex{.p = {0.9, 0.1}}, Vertex{.p = {0.5, 0.9}}}});
    // Three layers between them bring up the optional parts of the column: mask, effects, mesh and
    // modulation on the first, the text editor on the second, the video's controls on the third.
    loadLayers({colourLayer("cor-1")->copyWith({.mask = mask,
                                                .effects = LayerEffects{.stroke = StrokeEffect{}, .shadow = ShadowEffect{}},
                                                .mesh = MeshWarp::flat(3, 3),
                                                .modulations = std::vector{bass}}),
                colourLayer("text-1", "out-1", triangle())->copyWith({.paint = TextPaint::make({.text = "Hello"})}),
                colourLayer("video-1")->copyWith({.paint = VideoPaint::make("library/v.mp4")})});
    for (const char* code : {"en", "es", "it", "pt"}) {
        // The language is switched before the panel is built, in the editor and in the host's
        // scope, so the panel is made with the new texts from the start.
        useLanguage(code);
        LocalizationScope::install(host, lookupAppLocalizations(code));
        for (const char* id : {"cor-1", "text-1", "video-1"}) {
            select(id);
            // The editor's properties column at its default width.
            open(280);
            drainEvents();
            // Painted as a user sees it, the whole column laid out.
            const QPixmap picture = page()->body()->grab();
            // Pictures are saved only when the variable names a folder; an ordinary run writes
            // none.
            if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR"); !folder.isEmpty()) {
                EXPECT_TRUE(picture.save(QString("%1/properties-280-%2-%3.png").arg(folder, code, id)));
            }
            // Compared with an empty list and not by size, so a failure prints the texts that were
            // cut.
            EXPECT_EQ(cutTexts(*panel), QStringList()) << code << " " << id;
            if (QString(id) == "cor-1") {
                // The modulation tile's source band and the property it drives.
                int lists = 0;
                for (const QComboBox* box : panel->findChildren<QComboBox*>())
                    if (box->isVisibleTo(panel) && box->property("compact") == true) ++lists;
                EXPECT_EQ(lists, 2) << code;
            }
            // The next round opens a new panel on the same host, and without this the old ones
            // would pile up there. The guarded pointer becomes null by itself.
            delete panel;
        }
    }
}

namespace {

using brivon::test::contrast;

// How a text stands out where it is painted: its most distinct pixel against the area's most
// common one, its background.
double shownContrast(const QImage& picture, const QRect& area) {
    // Counting exact colours works because the flat background outnumbers the pixels of the
    // letters. Smoothed edges lie between the two colours, so the largest contrast comes from the
    // solid part of a letter.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
    const QColor background = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
    // 1 is the contrast of a colour with itself, and thus the result for an area of a single
    // colour.
    double most = 1;
    for (const auto& [pixel, count] : counts) most = std::max(most, contrast(QColor(pixel), background));
    return most;
}

// Each visible text of the layer page's body, by widget, as painted in the window.
std::map<const QWidget*, double> textContrasts(LayerProperties& page) {
    QWidget& body = *page.body();
    QWidget& window = *page.window();
    // Taken from the whole window, so the faded body is blended with what really lies behind it.
    const QImage picture = window.grab().toImage();
    if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR"); !folder.isEmpty()) {
        picture.save(QString("%1/properties-%2.png").arg(folder, body.isEnabled() ? "unlocked" : "locked"));
    }
    // Keyed by widget and not by text, so that two measurements of the same page can be matched
    // even when a text occurs twice.
    std::map<const QWidget*, double> measured;
    const auto measure = [&](const QWidget* widget) {
        const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        // Texts below the window's lower edge are not in the picture and have no pixels to read;
        // they are left out of the result.
        if (picture.rect().contains(area)) measured[widget] = shownContrast(picture, area);
    };
    for (const QLabel* label : body.findChildren<QLabel*>())
        if (label->isVisibleTo(&body) && !label->text().isEmpty()) measure(label);
    // Buttons paint their own text and are no labels, so they need a search of their own.
    for (const QPushButton* button : body.findChildren<QPushButton*>())
        if (button->isVisibleTo(&body) && !button->text().isEmpty()) measure(button);
    return measured;
}

}  // namespace

TEST_F(Properties, ALockedLayersTextsAreDimmerYetReadable) {
    loadLayers({colourLayer("cor-1")->copyWith({.locked = true})});
    select("cor-1");
    useLanguage("es");
    LocalizationScope::install(host, lookupAppLocalizations("es"));
    open(280);
    drainEvents();
    // Measured before unlocking, on the same open page. The panel must not be rebuilt in between,
    // or the widgets in the two maps would no longer match.
    const std::map<const QWidget*, double> locked = textContrasts(*page());
    controller().setLocked("cor-1", false);
    drainEvents();
    const std::map<const QWidget*, double> unlocked = textContrasts(*page());
    // Guards against a loop over nothing: a page that showed hardly any text would otherwise pass.
    ASSERT_GE(locked.size(), 8u);
    for (const auto& [widget, ratio] : locked) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* button = qobject_cast<const QPushButton*>(widget);
        const std::string text = (label ? label->text() : button ? button->text() : QString()).toStdString();
        // The usual floor for text that cannot be used.
        EXPECT_GE(ratio, 3.0) << text;
        // Has to be an ASSERT, as at() below throws for a widget that was not measured the second
        // time.
        ASSERT_TRUE(unlocked.contains(widget)) << text;
        // Strictly less: a text that stays as strong as before would not show that the layer is
        // locked.
        EXPECT_LT(ratio, unlocked.at(widget)) << text;
    }
}
