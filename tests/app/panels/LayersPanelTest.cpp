/*
 * Works the layers panel with mouse events and popup choices and checks the scene, the selection
 * and the rows that result. The fixture places the panel in the host window and turns a row number
 * and a part of the row into a point to click. Popups are answered by handlers, which have to be
 * registered before the action that opens the sheet. The closing test leaves the panel out and
 * checks thumbnail loading against a temporary media folder.
 */
#include "PanelsTestSupport.h"

#include "widgets/ListRow.h"
#include "widgets/TextPrompt.h"
#include "editor/panels/AddVideoLayer.h"
#include "editor/panels/LayerListView.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/ThumbnailPictures.h"
#include "media/MediaStoreNotifier.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

class Layers : public PanelFixture {
protected:
    // Called by the tests themselves, so that each can prepare its scene before the panel exists.
    void open() {
        panel = new LayersPanel(container, &host);
        panel->resize(320, 600);
        showHost();
    }
    LayerListView* list() { return panel->list(); }
    // The point is in the viewport's coordinates, so mouse events must go to the viewport and not
    // to the list. Row 0 is the topmost layer.
    QPoint centreOf(int row, LayerRowDelegate::Part part) { return list()->partRect(row, part).center(); }
    void tap(int row, LayerRowDelegate::Part part) { click(list()->viewport(), centreOf(row, part)); }
    QStringList rowKeys() {
        QStringList keys;
        for (const LayerRow& row : panel->rows()) keys << row.key();
        return keys;
    }

    // Turns null by itself when the panel is deleted, which the test that deletes it from inside
    // its own menu relies on.
    QPointer<LayersPanel> panel;
};

}  // namespace

TEST_F(Layers, AnEmptySceneInvitesToAddALayer) {
    open();
    EXPECT_TRUE(panel->emptyText()->isVisible());
    EXPECT_EQ(panel->emptyText()->text(), "No layers.\nTap + to add one.");
    EXPECT_TRUE(panel->addButton()->isEnabled());
    EXPECT_TRUE(panel->newFolderButton()->isEnabled());
    EXPECT_FALSE(panel->duplicateButton()->isEnabled());
    EXPECT_FALSE(panel->removeButton()->isEnabled());

    // The handler must be in place before the click, since the sheet opens in answer to it.
    onNextPopup([](QWidget* sheet) {
        EXPECT_EQ(entriesOf(sheet), (QStringList{"Blank layer", "Layer with content…"}));
        choose(sheet, "Blank layer");
    });
    click(panel->addButton());
    ASSERT_EQ(scene()->mappings.size(), 1u);
    // The new layer becomes the selection, and that is what enables Duplicate below.
    EXPECT_EQ(selection(), scene()->mappings.front()->id);
    EXPECT_FALSE(panel->emptyText()->isVisible());
    EXPECT_TRUE(panel->duplicateButton()->isEnabled());
}

TEST_F(Layers, RowsActOnTheirEyeLockAndBody) {
    loadLayers({colourLayer("a"), colourLayer("b")});
    open();
    ASSERT_EQ(rowKeys(), (QStringList{"b", "a"}));
    // Row 1 is "a", because the list shows the topmost layer first.
    tap(1, LayerRowDelegate::Part::eye);
    EXPECT_FALSE(layer("a")->visible);
    tap(1, LayerRowDelegate::Part::lock);
    EXPECT_TRUE(layer("a")->locked);
    tap(1, LayerRowDelegate::Part::body);
    EXPECT_EQ(selection(), "a");
    // A locked layer still shows again, and unlocks.
    tap(1, LayerRowDelegate::Part::eye);
    // The eye was tapped while the layer was still locked, so the two checks below show that the
    // lock blocks neither the eye nor itself.
    tap(1, LayerRowDelegate::Part::lock);
    EXPECT_TRUE(layer("a")->visible);
    EXPECT_FALSE(layer("a")->locked);
}

TEST_F(Layers, DraggingByTheHandleReordersAndTheBodyDoesNot) {
    loadLayers({colourLayer("a"), colourLayer("b"), colourLayer("c")});
    open();
    QWidget* viewport = list()->viewport();
    const QRect last = list()->visualRect(list()->model()->index(2, 0));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centreOf(0, LayerRowDelegate::Part::handle));
    // Two pixels above the bottom edge is well into the lower half of the last row, so the drop
    // lands after it: c, b, a becomes b, a, c.
    QTest::mouseMove(viewport, QPoint(last.center().x(), last.bottom() - 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(last.center().x(), last.bottom() - 2));
    EXPECT_EQ(rowKeys(), (QStringList{"b", "a", "c"}));

    const ScenePtr before = scene();
    // The same gesture started on the body instead of the handle must leave the layers as they
    // are.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centreOf(0, LayerRowDelegate::Part::body));
    QTest::mouseMove(viewport, QPoint(last.center().x(), last.bottom() - 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(last.center().x(), last.bottom() - 2));
    EXPECT_EQ(scene()->mappings, before->mappings);
}

TEST_F(Layers, FoldersFromTheBarAndASelectedFolder) {
    loadLayers({colourLayer("a"), colourLayer("b")});
    open();
    click(panel->newFolderButton());
    ASSERT_EQ(scene()->groups.size(), 1u);
    const QString empty = scene()->groups.front()->id;
    EXPECT_EQ(rowKeys().front(), "g-" + empty) << "an empty folder heads the list";

    // With a layer selected, the same button puts that layer into the new folder instead of making
    // an empty one.
    container.notifier(selectionProvider).select(QStringLiteral("b"));
    click(panel->newFolderButton());
    ASSERT_EQ(scene()->groups.size(), 2u);
    const QString withB = scene()->groups.back()->id;
    EXPECT_EQ(layer("b")->groupId, withB);

    // The row is looked up by key each time, because adding and collapsing folders shifts the row
    // numbers.
    tap(static_cast<int>(rowKeys().indexOf("g-" + withB)), LayerRowDelegate::Part::body);
    EXPECT_EQ(selection(), withB);
    EXPECT_FALSE(panel->duplicateButton()->isEnabled());
    EXPECT_TRUE(panel->removeButton()->isEnabled());
    tap(static_cast<int>(rowKeys().indexOf("g-" + withB)), LayerRowDelegate::Part::chevron);
    EXPECT_FALSE(rowKeys().contains("b")) << "collapsed";
    // The folder is still the selection although it is collapsed, so its hidden layer is removed
    // with it. The first, empty folder is the one that remains.
    click(panel->removeButton());
    EXPECT_EQ(layer("b"), nullptr) << "the folder goes with its layers";
    EXPECT_NE(layer("a"), nullptr);
    EXPECT_EQ(scene()->groups.size(), 1u);
}

TEST_F(Layers, TheLayerMenuOffersFoldersAndOutputsAndActsOnTheChoice) {
    loadLayers({colourLayer("a"), colourLayer("b")});
    const QString folder = controller().createGroup({});
    controller().renameGroup(folder, "Stage");
    open();
    onNextPopup([](QWidget* sheet) {
        // The layer is in no folder and there is a single output, so the sheet offers neither
        // leaving a folder nor moving to an output.
        EXPECT_EQ(entriesOf(sheet), (QStringList{"Rename", "New folder with this layer", "Move to \"Stage\"", "Duplicate", "Delete layer"}));
        choose(sheet, "Move to \"Stage\"");
    });
    panel->openLayerMenu("a");
    EXPECT_EQ(layer("a")->groupId, folder);

    controller().addOutput();
    controller().renameOutput("out-2", "Side");
    // Adding an output switches editing to it, so the first one is selected again to bring back
    // the layers.
    container.notifier(selectedOutputProvider).select("out-1");
    onNextPopup([](QWidget* sheet) {
        EXPECT_TRUE(entriesOf(sheet).contains("Remove from folder"));
        // The folder the layer is already in is not offered as a target.
        EXPECT_FALSE(entriesOf(sheet).contains("Move to \"Stage\""));
        choose(sheet, "Move to \"Side\"");
    });
    panel->openLayerMenu("a");
    EXPECT_EQ(layer("a")->outputId, "out-2");

    // Rename asks with the displayed name, then stores the trimmed answer.
    QString asked;
    onNextPopup([&](QWidget* sheet) {
        // The prompt opens as a result of choosing Rename, so its handler is registered inside the
        // first one, before the choice is made.
        onNextPopup([&](QWidget* prompt) {
            auto* field = prompt->findChild<QLineEdit*>();
            asked = field->text();
            field->setText("  Front  ");
            QTest::keyClick(field, Qt::Key_Return);
        });
        choose(sheet, "Rename");
    });
    panel->openLayerMenu("b");
    // The layer was never given a name, so the prompt starts from the label shown for its colour
    // paint.
    EXPECT_EQ(asked, "Color");
    EXPECT_EQ(layer("b")->name, "Front");

    // A right click on a row opens its menu, as a long press does.
    bool offered = false;
    // The flag is kept outside the handler so that the test can also tell that the menu came up.
    onNextPopup([&](QWidget* sheet) {
        offered = entriesOf(sheet).contains("Delete layer");
        choose(sheet, "Delete layer");
    });
    click(list()->viewport(), centreOf(static_cast<int>(rowKeys().indexOf("b")), LayerRowDelegate::Part::body), Qt::RightButton);
    // The menu need not have opened and acted by the time the click returns, so this runs events
    // until the layer is gone.
    ASSERT_TRUE(runUntil([&] { return layer("b") == nullptr; }));
    EXPECT_TRUE(offered);
}

TEST_F(Layers, AFollowUpRunsOnlyWhileThePanelIsThere) {
    loadLayers({colourLayer("a")});
    open();
    const ScenePtr before = scene();
    // The sheet stands over the window and closes with the panel: no choice is left to make.
    onNextPopup([this](QWidget* sheet) {
        const QPointer<QWidget> open(sheet);
        // Deletes the panel while its own openLayerMenu call is still running, so that call must
        // not touch the panel once the sheet has closed.
        delete panel.data();
        // The guarded pointer is null if the sheet went with the panel. If the sheet is still up,
        // making a choice closes it, so the test fails with a message instead of waiting on it.
        if (open && open->isVisible()) {
            ADD_FAILURE() << "the sheet stayed open without its panel";
            choose(sheet, "Delete layer");
        }
    });
    const QString id = "a";
    // A plain pointer to call through, taken while the panel is still there.
    LayersPanel* shown = panel;
    // No sheet opens for an unknown folder, so the handler registered above stays waiting for the
    // layer menu.
    shown->openFolderMenu("none");
    EXPECT_NE(panel, nullptr) << "an unknown folder opens no menu";
    shown->openLayerMenu(id);
    EXPECT_EQ(panel, nullptr);
    // Nothing may have been edited: the scene is still the very one read before the menu opened.
    EXPECT_EQ(scene(), before);
}

TEST_F(Layers, AVideoLayerIsNamedAfterItsPaint) {
    loadLayers({colourLayer("a")});
    addVideoLayer(container, VideoPaint::make("library/clip.mp4"), std::chrono::seconds(4));
    ASSERT_EQ(scene()->mappings.size(), 2u);
    const QuadMappingPtr added = scene()->mappings.back();
    EXPECT_EQ(added->name, "Video 2");
    // The layer takes its name from the video handed in, although its own paint is still of kind
    // none at this point.
    EXPECT_EQ(added->paint->kind(), PaintKind::none);
    EXPECT_EQ(selection(), added->id);
}

TEST(LayerThumbnails, PicturesComeThroughTheMediaStoreOnly) {
    QTemporaryDir root;
    // Points the media root at the temporary folder, so the test reads and writes nothing outside
    // it.
    state::Container container({mediaRootProvider.overrideWithValue(root.path())});
    ThumbnailPictures pictures(container);
    EXPECT_EQ(pictures.picture("library/a.png", QSize(50, 28)).status, ThumbnailPictures::Status::missing)
        << "no media store yet";
    // Until the store is ready each picture counts as missing, so this has to finish before the
    // lookups below mean anything.
    await(container.notifier(mediaStoreProvider).init());

    QDir(root.path()).mkpath("library");
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(root.filePath("library/a.png")));
    // Saved in the media root but outside the library folder, as the target for the paths below.
    ASSERT_TRUE(picture.save(root.filePath("outside.png")));

    EXPECT_EQ(pictures.picture("../outside.png", QSize(50, 28)).status, ThumbnailPictures::Status::missing);
    // This path and the next both lead to the outside.png saved above, so missing is the answer to
    // the path and not to an absent file.
    EXPECT_EQ(pictures.picture("library/../outside.png", QSize(50, 28)).status, ThumbnailPictures::Status::missing);
    EXPECT_EQ(pictures.picture("collections/x/../../outside.png", QSize(50, 28)).status, ThumbnailPictures::Status::missing);
    // A picture is loaded in the background: the first request starts it and later ones report
    // loading until it is ready, hence the polling.
    ASSERT_TRUE(runUntil([&] { return pictures.picture("library/a.png", QSize(50, 28)).status == ThumbnailPictures::Status::ready; }));
    const QImage shown = pictures.picture("library/a.png", QSize(50, 28)).image;
    // The picture comes back at exactly the size asked for: 160 by 90 scaled to a width of 50
    // would be 28.125 high.
    EXPECT_EQ(shown.size(), QSize(50, 28));
    EXPECT_EQ(shown.pixelColor(25, 14), QColor(Qt::red));
    // An absent file under an accepted path may be reported as loading first, so wait for that to
    // end before checking the final status.
    ASSERT_TRUE(runUntil([&] { return pictures.picture("library/none.png", QSize(50, 28)).status != ThumbnailPictures::Status::loading; }));
    EXPECT_EQ(pictures.picture("library/none.png", QSize(50, 28)).status, ThumbnailPictures::Status::missing);
}
