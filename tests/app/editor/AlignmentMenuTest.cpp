/*
 * Drives the saved-alignments menu and the text prompt with synthetic clicks and key presses on
 * real widgets. A prompt holds its caller until it is closed, so a test first arms a timer that
 * finds the open prompt, notes what it shows and answers it. In the menu tests openRows() shows
 * the menu and hands out its row widgets, and click() presses one and waits for a condition on the
 * scene or on the noted answer. Date text and the prompt are also tested on their own, and one
 * test saves pictures on request.
 */
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/AlignmentMenu.h"
#include "widgets/ActionSheet.h"
#include "widgets/TextPrompt.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonTheme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <functional>
#include <memory>

using namespace brivon;
using namespace brivon::testing;

namespace {

// What the next prompt showed when it was answered.
struct Asked {
    QString title;
    QString text;
    // Also true for an empty field, where the selection and the text are both empty.
    bool allSelected = false;
    // Set whether the prompt was accepted or dismissed, so a test can wait on it even when
    // cancelling changes nothing in the scene.
    bool answered = false;
};

// Answers the next prompt once it is open: types `typed` over the selection and presses Enter,
// or presses Escape when there is nothing to type.
void answerNextPrompt(Asked& asked, const std::optional<QString>& typed, int tries = 200) {
    asked.answered = false;
    // Must be armed before the prompt opens, because the callback runs from the prompt's own event
    // loop while the caller is held. `asked` is captured by reference and has to outlive the
    // timer.
    QTimer::singleShot(5, [&asked, typed, tries] {
        auto* prompt = qobject_cast<TextPrompt*>(QApplication::activeModalWidget());
        if (!prompt) {
            // A new timer is set for each further look, 5 ms apart, so 200 tries give the prompt
            // about one second to appear. After that the helper gives up and `answered` stays
            // false.
            if (tries > 0) answerNextPrompt(asked, typed, tries - 1);
            return;
        }
        auto* field = prompt->findChild<QLineEdit*>();
        // Noted before a key is sent, since typing replaces the text and Enter or Escape closes
        // the prompt.
        asked = {prompt->windowTitle(), field->text(), field->selectedText() == field->text(), true};
        if (typed) {
            // The field is not cleared first. The typed text replaces the old name only because
            // the prompt opens with all of it selected.
            QTest::keyClicks(field, *typed);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QTest::keyClick(field, Qt::Key_Escape);
        }
    });
}

// A view in the language.
std::unique_ptr<QWidget> viewIn(const char* language) {
    auto view = std::make_unique<QWidget>();
    LocalizationScope::install(*view, lookupAppLocalizations(language));
    return view;
}

std::optional<QString> askAndAnswer(Asked& asked, const std::optional<QString>& typed, const QString& initial = "Name") {
    answerNextPrompt(asked, typed);
    // The temporary view lives until the end of the full expression, so it is still there while
    // promptText() waits for the answer.
    return promptText(viewIn("en").get(), initial, "Title");
}

// Sets up three layers and a small themed host with the menu on it. Labels and tool tips are
// compared as English text, so both the host's scope and the language for code without a view are
// set to English.
class AlignmentMenuSmoke : public EditorFixture {
protected:
    void SetUp() override {
        useLanguage("en");
        loadLayers({colourLayer("cor-1"), colourLayer("cor-2"), colourLayer("cor-3")});
        LocalizationScope::install(host, lookupAppLocalizations("en"));
        buildBrivonTheme().applyTo(host);
        menu = new AlignmentMenu(container, &host);
        host.resize(200, 100);
        host.show();
    }

    // Opens the menu and gives its rows, top first.
    std::vector<QWidget*> openRows() {
        // popup() returns at once, unlike exec(), so the test keeps control while the menu is
        // open.
        menu->menu()->popup(menu->mapToGlobal(QPoint(0, menu->height())));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu->menu(), int(hangBound.count())));
        std::vector<QWidget*> rows;
        // Rows are the actions that carry a widget; others, such as separators, are passed over
        // and do not shift the indexes.
        for (QAction* action : menu->menu()->actions())
            if (auto* row = qobject_cast<QWidgetAction*>(action)) rows.push_back(row->defaultWidget());
        return rows;
    }
    static QStringList labels(QWidget* row) {
        QStringList texts;
        // Empty labels are left out, so the expected lists name just the texts a user can read.
        for (QLabel* label : row->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        return texts;
    }
    // Buttons are found by tool tip, which depends on the language in use. Without a match the
    // result is null, so tests check it or rely on it having been checked before.
    static QToolButton* button(QWidget* row, const QString& tip) {
        for (QToolButton* b : row->findChildren<QToolButton*>())
            if (b->toolTip() == tip) return b;
        return nullptr;
    }
    // Clicks and waits until the menu is closed and the choice has run.
    void click(QWidget* target, const std::function<bool()>& done) {
        // The point lies a third of the way across and halfway down: for a row of 300 by 40 that
        // is (100, 20).
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 3, target->height() / 2));
        EXPECT_TRUE(runUntil(done));
        EXPECT_FALSE(menu->menu()->isVisible());
    }

    QWidget host;
    AlignmentMenu* menu = nullptr;
};

}  // namespace

TEST(TextPromptSmoke, GivesTheTrimmedEntryOrNothing) {
    Asked asked;
    EXPECT_EQ(askAndAnswer(asked, QString("  Left wall ")), "Left wall");
    EXPECT_TRUE(asked.answered);
    EXPECT_EQ(asked.title, "Title");
    EXPECT_EQ(asked.text, "Name");
    EXPECT_TRUE(asked.allSelected);
    // An entry of nothing but spaces is empty once trimmed and gives the same result as Escape.
    EXPECT_EQ(askAndAnswer(asked, QString("   ")), std::nullopt);
    EXPECT_EQ(askAndAnswer(asked, std::nullopt), std::nullopt);

    const auto view = viewIn("pt");
    TextPrompt prompt("x", "Nome", view.get());
    QStringList buttons;
    for (QPushButton* b : prompt.findChildren<QPushButton*>()) buttons << b->text();
    // Sorted so that the check does not depend on the order in which the buttons were created or
    // laid out.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancelar", "Salvar"}));
}

TEST(AlignmentMenuDate, IsDayMonthHoursMinutesInTwoDigits) {
    EXPECT_EQ(AlignmentMenu::dateText(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), "05/03 09:07");
    // Seconds are dropped and not rounded: 23:59:59 stays 23:59 on the same day.
    EXPECT_EQ(AlignmentMenu::dateText(QDateTime(QDate(2024, 12, 14), QTime(23, 59, 59))), "14/12 23:59");
}

// Save, apply, rename and delete through the menu's rows, as a user clicks them.
TEST_F(AlignmentMenuSmoke, SavesListsAppliesRenamesAndDeletes) {
    EXPECT_EQ(menu->toolTip(), "Saved alignments");
    EXPECT_EQ(menu->accessibleName(), "Saved alignments");

    std::vector<QWidget*> rows = openRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(labels(rows[0]), (QStringList{"Save current alignment…", "Position of every vertex"}));
    Asked asked;
    // Armed before the click, because the click leads to the prompt that this has to answer.
    answerNextPrompt(asked, QString("Stage"));
    click(rows[0], [&] { return !scene()->alignments.empty(); });
    EXPECT_EQ(asked.title, "Save alignment");
    EXPECT_EQ(asked.text, "Alignment 1");
    ASSERT_EQ(scene()->alignments.size(), 1u);
    // The typed text replaced the selected default name.
    EXPECT_EQ(scene()->alignments[0]->name, "Stage");

    rows = openRows();
    ASSERT_EQ(rows.size(), 2u);
    const QString date = AlignmentMenu::dateText(QDateTime::fromMSecsSinceEpoch(clock->wallMillis()));
    // The count comes from the three layers loaded in SetUp, the date from the test clock at the
    // moment of the save.
    EXPECT_EQ(labels(rows[1]), (QStringList{"Stage", "3 layer(s) · " + date}));
    ASSERT_NE(button(rows[1], "Rename"), nullptr);
    ASSERT_NE(button(rows[1], "Delete"), nullptr);

    // A tap on the row applies the snapshot.
    controller().moveCorner("cor-2", 0, QPointF(0, 0));
    // Corner 0 of cor-2 was just moved to (0, 0), so having the default corners back shows that
    // the click applied the snapshot.
    click(rows[1], [&] { return layer("cor-2")->shape->points() == QuadMapping::defaultCorners(); });

    // Renaming starts from the current name; cancelling keeps it.
    rows = openRows();
    answerNextPrompt(asked, std::nullopt);
    // A cancelled rename leaves the scene as it was, so the wait is for the answered prompt and
    // not for a new name.
    click(button(rows[1], "Rename"), [&] { return asked.answered; });
    EXPECT_EQ(asked.title, "Alignment name");
    EXPECT_EQ(asked.text, "Stage");
    // Lets pending work run first; a rename applied late in spite of the cancel would then be seen
    // by the next check.
    drainEvents();
    EXPECT_EQ(scene()->alignments[0]->name, "Stage");
    rows = openRows();
    answerNextPrompt(asked, QString("Left wall"));
    click(button(rows[1], "Rename"), [&] { return scene()->alignments[0]->name == "Left wall"; });

    rows = openRows();
    click(button(rows[1], "Delete"), [&] { return scene()->alignments.empty(); });

    // The root view switches the language of its views and of the code without one together.
    LocalizationScope::install(host, lookupAppLocalizations("pt"));
    useLanguage("pt");
    EXPECT_EQ(menu->toolTip(), "Alinhamentos salvos");
    EXPECT_EQ(labels(openRows()[0]).value(0), "Salvar alinhamento atual…");
    menu->menu()->hide();
}

// An open menu follows the snapshots, such as one a station peer adds.
TEST_F(AlignmentMenuSmoke, AnOpenMenuFollowsTheSnapshots) {
    ASSERT_EQ(openRows().size(), 1u);
    // Saved through the controller and not by a click, so the menu stays open while the list
    // grows.
    controller().saveAlignment("Remote");
    std::vector<QWidget*> rows;
    // The actions are read directly here, since openRows() would pop the menu up again and hide
    // whether the open one had updated itself.
    for (QAction* action : menu->menu()->actions())
        if (auto* row = qobject_cast<QWidgetAction*>(action)) rows.push_back(row->defaultWidget());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(labels(rows[1]).value(0), "Remote");
    menu->menu()->hide();
}

// With BRIVON_SCREENSHOTS set to a folder, the open menu with two saved alignments and a headed
// action sheet, for a person to look at.
TEST_F(AlignmentMenuSmoke, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SCREENSHOTS names no folder";
    controller().saveAlignment("Stage");
    controller().saveAlignment("A very long alignment name for the left wall of the hall");
    openRows();
    drainEvents();
    menu->menu()->grab().save(folder + "/alignment-menu.png");
    menu->menu()->hide();

    host.resize(900, 600);
    drainEvents();
    // Set before the sheet is shown, so that it fires while the sheet is up. Closing the sheet
    // after the picture is taken lets the test finish without a person.
    QTimer::singleShot(300, [folder] {
        if (QWidget* sheet = QApplication::activeModalWidget()) {
            sheet->window()->grab().save(folder + "/action-sheet-heading.png");
            sheet->close();
        }
    });
    showActionSheet(&host,
                    {{.action = "rename", .title = "Rename", .icon = "edit"},
                     {.action = "delete", .title = "Delete output", .subtitle = "Its layers go too", .icon = "delete",
                      .destructive = true}},
                    "Projector above the stage");
}
