/*
 * Works the output widgets with clicks, keys and menus and checks the effect in the container's
 * providers and in the scene. Connections are changed from the other side, through the host's
 * display channel or the scripted network outputs, and the widgets have to follow without being
 * told directly. Menus and dialogs need their handler set with onNextPopup() or whenOpen() before
 * the action that opens them, because that action may not return until they are closed.
 */
#include "OutputsTestSupport.h"

#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SelectedOutputNotifier.h"
#include "widgets/ListRow.h"
#include "widgets/TextPrompt.h"
#include "editor/panels/BlackoutButton.h"
#include "editor/panels/ConnectionDot.h"
#include "editor/panels/OutputChip.h"
#include "editor/panels/OutputControls.h"
#include "editor/panels/OutputQuickControls.h"
#include "editor/panels/OutputTabs.h"
#include "editor/panels/ProjectorsButton.h"
#include "editor/panels/ProjectorsDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

class Outputs : public OutputsFixture {
protected:
    OutputMode mode() { return container.read(outputModeProvider); }
};

// The titles of the open sheet: its heading first, then its entries.
QStringList sheetTexts(QWidget* sheet) {
    QStringList texts;
    // Labels inside a ListRow are skipped because the row is listed by its accessible name below
    // and would otherwise count twice. Each label found lies beneath the sheet, so parentWidget()
    // is not null.
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (!label->parentWidget()->inherits("brivon::ListRow") && !label->text().isEmpty()) texts << label->text();
    for (ListRow* row : sheet->findChildren<ListRow*>()) texts << row->accessibleName();
    return texts;
}

// The colour at the centre of a chip's dot, as it draws it.
QRgb dotColour(OutputChip* chip) {
    // Asking for 8 by 8 at a ratio of 1.0 keeps (4, 4) at the centre of the dot whatever the
    // screen's scale.
    const QImage image = chip->icon().pixmap(QSize(8, 8), 1.0).toImage();
    // Forces full alpha so that the value can be compared with an opaque colour.
    return image.pixel(4, 4) | 0xFF000000;
}

}  // namespace

// Goes from test pattern to blackout to normal, once with each set of controls. The second press
// must end in normal mode, not in the mode that blackout covered.
TEST_F(Outputs, BlackoutPressedTwiceReturnsToNormalInBothControls) {
    // Both widgets use the same container, and `host` owns them as their parent.
    auto* bar = new OutputControls(container, nullptr, nullptr, &host);
    auto* quick = new OutputQuickControls(container, &host);
    showHost();
    const std::vector<std::pair<const char*, std::pair<QAbstractButton*, BlackoutButton*>>> controls{
        {"transport bar", {bar->testPatternButton(), bar->blackoutButton()}},
        {"quick controls", {quick->testPatternButton(), quick->blackoutButton()}}};
    for (const auto& [what, buttons] : controls) {
        const auto [pattern, blackout] = buttons;
        click(pattern);
        EXPECT_EQ(mode(), OutputMode::testPattern) << what;
        click(blackout);
        EXPECT_EQ(mode(), OutputMode::blackout) << what << ": blackout over the test pattern";
        // Both blackout buttons are checked whichever was pressed, since each has to follow the
        // shared mode and not just its own clicks.
        EXPECT_TRUE(bar->blackoutButton()->isOn());
        EXPECT_TRUE(quick->blackoutButton()->isOn());
        click(blackout);
        EXPECT_EQ(mode(), OutputMode::normal) << what << ": not back to the test pattern";
        EXPECT_FALSE(bar->blackoutButton()->isOn());
        EXPECT_EQ(blackout->text(), "BLACKOUT");
    }
    // Changing the provider while the bar is open would relabel the button if its text were
    // translated.
    container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("pt"));
    EXPECT_EQ(bar->blackoutButton()->text(), "BLACKOUT") << "the same in every language";
}

// The dot lights for an output open on the host as well as for a connected network output, and
// goes out when the only one is gone.
TEST_F(Outputs, TransportPlaysAndPausesAndTheDotFollowsTheOutputs) {
    auto* bar = new OutputControls(container, nullptr, new QToolButton, &host);
    bar->resize(360, OutputControls::barHeight + 20);
    showHost();
    EXPECT_EQ(bar->transportButton()->text(), "PLAY");
    EXPECT_FALSE(bar->dot()->isConnected());

    click(bar->transportButton());
    EXPECT_TRUE(container.read(playbackProvider).playing);
    EXPECT_EQ(bar->transportButton()->text(), "PAUSE");
    click(bar->transportButton());
    EXPECT_FALSE(container.read(playbackProvider).playing);
    EXPECT_EQ(bar->transportButton()->text(), "PLAY");

    hostOpened("out-1");
    EXPECT_TRUE(bar->dot()->isConnected());
    // Undoes hostOpened() for the same id, leaving no connection, so the network link that follows
    // is what lights the dot again.
    display.invoke("displayDisconnected", ui::ChannelValue::Map{{"outputId", "out-1"}});
    EXPECT_FALSE(bar->dot()->isConnected());
    net->link("out-1", {.name = "Palco", .host = "10.0.0.7", .port = 47100}, true);
    EXPECT_TRUE(bar->dot()->isConnected()) << "a connected network output counts";
}

TEST_F(Outputs, LabelsShrinkToFitANarrowBar) {
    container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("pt"));
    // The fixture put English both in the provider and on the host widget, so both are replaced
    // before the bar is built.
    LocalizationScope::install(host, lookupAppLocalizations("pt"));
    auto* bar = new OutputControls(container, new QToolButton, new QToolButton, &host);
    showHost();
    for (const int width : {480, 640, 900}) {
        bar->resize(width, OutputControls::barHeight + 20);
        // Lets the resize and layout events run; before that, the font size and room would still
        // be those of the previous width.
        drainEvents();
        // The cast gives both entries the same pointer type, which a braced list in a range-for
        // needs.
        for (FitTextButton* button : {bar->transportButton(), static_cast<FitTextButton*>(bar->blackoutButton())}) {
            QFont font = button->font();
            // Measures the text at the pixel size the button settled on and in demi-bold, since
            // its plain font() need not be what it draws with.
            font.setPixelSize(button->fontPixels());
            font.setWeight(QFont::DemiBold);
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(button->text()), button->labelRoom())
                << button->text().toStdString() << " at " << width;
            // From 640 pixels up the icon has to be there as well; at 480 only the text must fit.
            if (width >= 640) {
                EXPECT_TRUE(button->showsIcon()) << button->text().toStdString() << " at " << width;
            }
        }
    }
}

// Takes the tabs from one output to two and back, through selection and each way of opening a
// chip's menu.
TEST_F(Outputs, TabsSelectAddAndOfferRemoveOnlyWithTwoOutputs) {
    auto* tabs = new OutputTabs(container, true, &host);
    showHost();
    ASSERT_EQ(tabs->chips().size(), 1u);
    ASSERT_NE(tabs->projectorsButton(), nullptr);
    const QString first = scene()->outputs.front()->name;

    // With a single output the sheet has no remove entry. The whole list is compared, so an
    // additional entry would fail here too.
    onNextPopup([&](QWidget* sheet) {
        EXPECT_EQ(sheetTexts(sheet), (QStringList{first, "Rename", "This output's projector…"}));
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    emit tabs->chips().front()->menuRequested();
    drainEvents();

    click(tabs->addButton());
    ASSERT_EQ(scene()->outputs.size(), 2u);
    ASSERT_EQ(tabs->chips().size(), 2u);
    // Adding an output also selects it, which is why the test goes back to "out-1" before it tries
    // the menus.
    EXPECT_EQ(container.read(selectedOutputProvider), "out-2");
    EXPECT_TRUE(tabs->chips()[1]->property("selected").toBool());
    EXPECT_FALSE(tabs->chips()[0]->property("selected").toBool());
    click(tabs->chips()[0]);
    EXPECT_EQ(container.read(selectedOutputProvider), "out-1");

    // With two outputs either one may be removed, the first included.
    for (const QString id : {"out-1", "out-2"}) {
        onNextPopup([&](QWidget* sheet) {
            EXPECT_TRUE(sheetTexts(sheet).contains("Remove output and its layers")) << id.toStdString();
            QTest::keyClick(sheet, Qt::Key_Escape);
        });
        tabs->openMenu(id);
    }
    // A long press opens the menu and selects nothing.
    bool held = false;
    onNextPopup([&](QWidget* sheet) {
        held = true;
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    OutputChip* second = tabs->chips()[1];
    // The button is held down with no release until the menu has appeared, so it is the passing of
    // time that opens it.
    QTest::mousePress(second, Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return held; }));
    // The release that ends a long press must not count as a click, or "out-2" would become
    // selected. The chip must not be left looking pressed either.
    QTest::mouseRelease(second, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(container.read(selectedOutputProvider), "out-1");
    EXPECT_FALSE(second->isDown());

    // A secondary click on a chip opens its menu; removing needs no confirmation.
    onNextPopup([&](QWidget* sheet) { choose(sheet, "Remove output and its layers"); });
    QTest::mouseClick(tabs->chips()[1], Qt::RightButton);
    // The removal may come after the click has returned, so it is awaited; the chips are counted
    // only after the remaining events have run.
    EXPECT_TRUE(runUntil([&] { return scene()->outputs.size() == 1; }));
    drainEvents();
    EXPECT_EQ(tabs->chips().size(), 1u);
}

TEST_F(Outputs, RenameFromTheMenuAndChipDotsFollowBothKindsOfConnection) {
    // Added before the tabs are built, so they start with two chips.
    controller().addOutput();
    auto* tabs = new OutputTabs(container, false, &host);
    showHost();
    // The second constructor argument decides whether there is a projectors button; with false
    // there is none.
    EXPECT_EQ(tabs->projectorsButton(), nullptr);

    onNextPopup([&](QWidget* sheet) { choose(sheet, "Rename"); });
    // Set up ahead of openMenu() along with the sheet's handler, because choosing "Rename" opens
    // the prompt from within the menu. The new name is checked straight after openMenu(), without
    // a wait.
    whenOpen<TextPrompt>([](TextPrompt* prompt) {
        EXPECT_EQ(prompt->windowTitle(), "Output name");
        auto* field = prompt->findChild<QLineEdit*>();
        EXPECT_EQ(field->text(), "Output 2");
        // The spaces around the name are dropped: "  Palco  " is stored as "Palco".
        field->setText("  Palco  ");
        QTest::keyClick(field, Qt::Key_Return);
    });
    tabs->openMenu("out-2");
    EXPECT_EQ(scene()->outputById("out-2")->name, "Palco");
    EXPECT_EQ(tabs->chips()[1]->text(), "Palco");

    EXPECT_EQ(dotColour(tabs->chips()[0]), disconnectedGrey & 0xFFFFFFFF);
    hostOpened("out-1");
    EXPECT_EQ(dotColour(tabs->chips()[0]), connectedGreen);
    EXPECT_EQ(dotColour(tabs->chips()[1]), disconnectedGrey);
    // A link passed with false stores the station and emits changed() but leaves the id out of
    // connectedIds, so the dot is refreshed and stays grey.
    net->link("out-2", {.name = "Palco", .host = "10.0.0.7", .port = 47100}, false);
    EXPECT_EQ(dotColour(tabs->chips()[1]), disconnectedGrey) << "linked but not connected";
    net->link("out-2", {.name = "Palco", .host = "10.0.0.7", .port = 47100}, true);
    EXPECT_EQ(dotColour(tabs->chips()[1]), connectedGreen);
}

TEST_F(Outputs, TheProjectorsButtonAndTheMenuEntryOpenTheDialog) {
    auto* tabs = new OutputTabs(container, true, &host);
    showHost();
    EXPECT_FALSE(tabs->projectorsButton()->showsConnected());
    int opened = 0;
    // Counts the openings and closes the dialog with its own button, which lets the call that
    // opened it return.
    const auto closeIt = [&opened](ProjectorsDialog* dialog) {
        ++opened;
        click(dialog->doneButton());
    };
    whenOpen<ProjectorsDialog>(closeIt);
    click(tabs->projectorsButton());
    EXPECT_EQ(opened, 1);

    onNextPopup([&](QWidget* sheet) {
        // Set only once the sheet is open, just before the entry that leads to the dialog is
        // chosen.
        whenOpen<ProjectorsDialog>(closeIt);
        choose(sheet, "This output's projector…");
    });
    tabs->openMenu("out-1");
    EXPECT_EQ(opened, 2);

    hostOpened("out-1");
    EXPECT_TRUE(tabs->projectorsButton()->showsConnected());
}
