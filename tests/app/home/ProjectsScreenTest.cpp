/*
 * Runs the projects screen as the first page of a navigator over a temporary media root, and
 * checks what it shows, what the store holds and what opens. Tests write through the store, act on
 * tiles, menus and prompts, then wait by polling, since lists, saves and opens finish
 * asynchronously. A handler for a dialog is set up before the click that opens it. The host's end
 * of the channels is driven from here too, to hand over archives as the platform would. The later
 * fixture adds a gate that holds migrations back, so that overlapping opens can be counted.
 */
#include "EditorScreenSupport.h"

#include "../media/MediaTestSupport.h"

#include "../platform/HostSide.h"
#include "widgets/SnackBar.h"
#include "widgets/TextPrompt.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/SaveNow.h"
#include "home/AnnouncementsArea.h"
#include "home/AnnouncementsNotifier.h"
#include "home/ProjectListArea.h"
#include "home/ProjectTile.h"
#include "home/ProjectsScreen.h"
#include "home/RelativeTime.h"
#include "media/FileOps.h"
#include "media/ScenePaths.h"
#include "platform/FilesChannel.h"
#include "platform/HostMessenger.h"
#include "settings/ServiceAddresses.h"
#include "uiengine/UiEngine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Made before the container that reads them: the host's end of the channels and the
// announcements cache.
struct ProjectsHost {
    ui::UiEngine engine{QStringLiteral("main"), {}};
    QTemporaryDir announcementsDir;
};

// The projects screen as the first page of a navigator, over a fresh media root, in English.
class Projects : protected ProjectsHost, public EditorScreenFixture {
protected:
    // ProjectsHost stands first among the bases, so the engine and the folder exist when these
    // overrides read them, and they outlive the container.
    Projects()
        : EditorScreenFixture({hostMessengerProvider.overrideWithValue(engine.appMessenger()),
                               announcementsFolderProvider.overrideWithValue(announcementsDir.path()),
                               serviceAddressesProvider.overrideWithValue(ServiceAddresses{})}) {
        // Files are stamped by the real clock, so a project saved now reads as about 61 minutes
        // old, "1 h ago". The minute above the hour is slack: one saved up to 60 seconds after
        // this line is still a full hour old.
        now = QDateTime::currentDateTimeUtc().addSecs(61 * 60);
    }

    // Call it once per test, because home can take only one layout. The size is set before the
    // window is shown, so the first layout is already the one for that width.
    ProjectsScreen* openScreen(QSize size = {1280, 800}) {
        auto* layout = new QVBoxLayout(home);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ProjectsScreen(container, home);
        layout->addWidget(screen);
        host.resize(size);
        showHost();
        return screen;
    }
    void resizeTo(int width, int height = 800) {
        host.resize(width, height);
        drainEvents();
    }
    // Waits until the list shows exactly these names, in this order.
    bool listShows(const QStringList& names) {
        return runUntil([&] {
            // The screen may have no list area at the moment of a poll; that counts as "not yet"
            // rather than as a failure.
            if (!screen->projectList()) return false;
            QStringList shown;
            for (ProjectTile* tile : screen->projectList()->tiles()) shown << tile->project()->name;
            // Having no tiles is not enough for an empty list, since a list that failed to load
            // has none either. With no names given, the area must also be in its empty state.
            return shown == names && (!names.isEmpty() || screen->projectList()->shows() == ProjectListArea::Shows::empty);
        });
    }
    // Waits for the tile, and returns null after a recorded failure if it never comes. A new
    // reading of the list replaces the tiles, so ask again after a change instead of keeping the
    // pointer.
    ProjectTile* tile(const QString& name) {
        ProjectTile* found = nullptr;
        EXPECT_TRUE(runUntil([&] { return (found = screen->projectList()->tileNamed(name)) != nullptr; })) << name.toStdString();
        return found;
    }
    static void trigger(ProjectTile* tile, const QString& action) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(actionNamed(tile->menu(), action), nullptr) << action.toStdString();
        actionNamed(tile->menu(), action)->trigger();
    }
    // The editor's OpenGL canvas cannot draw under the offscreen platform: the window goes before
    // an editor opens.
    void hideBeforeTheEditor() {
        host.hide();
        drainEvents();
    }
    // Answers the next name prompt (none: cancels it) and keeps the text it proposed.
    void answerPrompt(std::optional<QString> text, bool thenEditor = false) {
        // Only sets up the answer, so it must come before the click that opens the prompt. The
        // arguments are captured by value because the handler runs after this call has returned.
        whenOpen<TextPrompt>([this, text, thenEditor](TextPrompt* prompt) {
            proposed = prompt->findChild<QLineEdit*>()->text();
            // The window has to go before accept(), since accepting is what leads to the editor.
            if (thenEditor) host.hide();
            if (!text) return prompt->reject();
            prompt->findChild<QLineEdit*>()->setText(*text);
            prompt->accept();
        });
    }
    // Reads the store itself and not the screen, so a test can tell a change that was saved from
    // one that was only drawn. The newest project comes first.
    QStringList storedNames() {
        QStringList names;
        for (const ProjectPtr& project : await(store().list())) names << project->name;
        return names;
    }
    // Called before openScreen(), so the cached list is in place when the screen is built.
    void cacheAnnouncement() {
        QFile file(announcementsDir.path() + "/list.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"id":"a","title":"Winter collection","body":"Twelve new loops for the holidays."}])");
    }

    ProjectsScreen* screen = nullptr;
    QString proposed;
    // The host's end of the files channel: tests wait on it for the app's calls and send calls to
    // the app. It uses the engine from the base, which is destroyed after it.
    HostMethodChannel files{engine.hostMessenger(), FilesChannel::channelName};
};

// The same screen where no media store was set up: the project list cannot be read.
class ProjectsWithoutStore : public PanelFixture {};

}  // namespace

TEST(ProjectsRelativeTime, CountsWholeUnitsAndShowsTheDateFromSevenDays) {
    const auto l10n = lookupAppLocalizations("en");
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    const QLocale english("en");
    // The rows stand on both sides of each change of unit: 59 s is still "just now" and 60 s is a
    // minute, 3599 s is 59 minutes, 86340 s is 23 hours and 86400 s a day. Seven days, 604800 s,
    // gives the date. The negative row is a time half a minute ahead of the clock.
    const std::pair<qint64, QString> cases[] = {
        {-30, "just now"},
        {59, "just now"},
        {60, "1 min ago"},
        {59 * 60 + 59, "59 min ago"},
        {61 * 60, "1 h ago"},
        {23 * 3600 + 59 * 60, "23 h ago"},
        {24 * 3600, "1 d ago"},
        {6 * 86400 + 23 * 3600, "6 d ago"},
        {7 * 86400, english.toString(now.addDays(-7).toLocalTime().date(), QLocale::ShortFormat)},
    };
    for (const auto& [ago, text] : cases) EXPECT_EQ(relativeTime(now.addSecs(-ago), now, *l10n, english), text) << ago;
    // The last row above builds its expected text with the same QLocale call, so it would accept
    // any format. This line pins the format to a literal.
    EXPECT_EQ(english.toString(QDate(2026, 2, 22), QLocale::ShortFormat), "2/22/26") << "month/day/year in English";
    EXPECT_EQ(relativeTime(now.addSecs(-2 * 3600), now, *lookupAppLocalizations("it"), QLocale("it")), "2 h fa");
}

// Answers the name prompt three ways: cancelled, blank, and with spaces around the name. Only the
// last creates a project, which is then followed into the editor and back to the list.
TEST_F(Projects, NewProjectProposesTheNextNumberAndOpensTheEditor) {
    await(store().create("One"));
    await(store().create("Two"));
    openScreen();
    ASSERT_TRUE(listShows({"Two", "One"}));

    answerPrompt(std::nullopt);
    click(screen->newProjectAction());
    drainEvents();
    // Two projects are stored and neither name holds a number, so the 3 follows from how many
    // there are. With an empty store the proposal is "Project 1".
    EXPECT_EQ(proposed, "Project 3");
    answerPrompt("   ");
    click(screen->newProjectAction());
    drainEvents();
    EXPECT_EQ(storedNames(), (QStringList{"Two", "One"})) << "a cancelled or blank name creates nothing";

    answerPrompt("  Facade ", true);
    click(screen->newProjectAction());
    ASSERT_TRUE(runUntil([&] { return qobject_cast<EditorScreen*>(navigator().top()) != nullptr; }));
    // The spaces typed around the name are gone from the stored project.
    EXPECT_EQ(current().state()->name, "Facade");
    EXPECT_EQ(analytics->names().front(), "project.create");
    navigator().pop();
    // Closing goes on after pop() has returned, so the end of it is waited for before the list is
    // checked.
    ASSERT_TRUE(runUntil([&] { return current().state() == nullptr; })) << "leaving the editor closes the project";
    ASSERT_TRUE(listShows({"Facade", "Two", "One"}));
    // Saved a moment ago by the real clock, but the fixture's clock runs 61 minutes ahead.
    EXPECT_EQ(tile("Facade")->subtitleLabel()->text(), "0 layers · 1 h ago");
    // Looked up by name, since other events may have been recorded between the creation and the
    // close.
    const auto closed = std::find_if(analytics->events.begin(), analytics->events.end(),
                                     [](const auto& event) { return event.name == "project.close"; });
    ASSERT_NE(closed, analytics->events.end());
    EXPECT_EQ(closed->properties.value("via"), "editor");
}

TEST_F(Projects, TheListShowsTheEmptyStateAndOneTilePerProject) {
    openScreen();
    ASSERT_TRUE(listShows({}));
    const auto* empty = screen->projectList()->findChild<QWidget*>("projectsEmpty");
    ASSERT_NE(empty, nullptr);
    QStringList texts;
    for (const QLabel* label : empty->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{"No projects yet",
                                  "Use \"Quick projection\" for a step-by-step assistant\nor \"New project\" for the full editor."}));

    answerPrompt(std::nullopt);
    click(screen->newProjectAction());
    drainEvents();
    EXPECT_EQ(proposed, "Project 1");

    // The clock is set five seconds behind the real one, so the project's save time lies in the
    // future and must still read "just now".
    now = QDateTime::currentDateTimeUtc().addSecs(-5);
    await(store().create("Show"));
    // The project was written straight to the store, so the list has to be told to read again.
    container.invalidate(projectListProvider);
    ASSERT_TRUE(listShows({"Show"}));
    EXPECT_EQ(tile("Show")->subtitleLabel()->text(), "0 layers · just now") << "saved after the clock's time";
}

// This fixture has no navigator page to use, so the screen gets a plain widget, which is sized by
// hand because no layout of the host holds it.
TEST_F(ProjectsWithoutStore, AListThatCannotBeReadSaysWhy) {
    QWidget page(&host);
    auto* layout = new QVBoxLayout(&page);
    auto* screen = new ProjectsScreen(container, &page);
    layout->addWidget(screen);
    host.resize(1280, 800);
    page.resize(1280, 800);
    showHost();
    ASSERT_TRUE(runUntil([&] { return screen->projectList()->shows() == ProjectListArea::Shows::failure; }));
    const auto* failure = screen->projectList()->widget()->findChild<QLabel*>();
    ASSERT_NE(failure, nullptr);
    // Only the first line is compared; the reason after the line break depends on the error.
    EXPECT_TRUE(failure->text().startsWith("Could not read projects.\n")) << failure->text().toStdString();
    EXPECT_TRUE(screen->newProjectAction()->isEnabled()) << "the actions stay available";
}

// The slash and the colon in the name cannot stand in a file name, so the proposal turns "a/b:c"
// into "a_b_c.brvn".
TEST_F(Projects, ExportProposesASafeNameAndKeepsTheChosenCase) {
    await(store().create("a/b:c"));
    openScreen();
    QDir().mkpath(root.path() + "/out");
    // Runs one export, choosing the given path in the file dialog, and returns what the dialog
    // offered: its name filters, then the proposed file name. The handler fills a local by
    // reference, which holds because the export is awaited before that local goes.
    const auto exportAs = [&](const QString& chosen) {
        QStringList offered;
        whenOpen<QFileDialog>([&, chosen](QFileDialog* dialog) {
            offered = dialog->nameFilters();
            offered << QFileInfo(dialog->selectedFiles().value(0)).fileName();
            dialog->selectFile(chosen);
            // QFileDialog::accept() is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        await(tile("a/b:c")->exportFile());
        return offered;
    };
    EXPECT_EQ(exportAs(root.path() + "/out/show.BRVN"), (QStringList{"Brivon project (*.brvn *.BRVN)", "a_b_c.brvn"}));
    // The ending is added after the whole chosen name, so "show.BRVN" is stored as
    // "show.BRVN.brvn" and nothing is written under the shorter name.
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/out/show.BRVN.brvn"));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/out/show.BRVN"));
    exportAs(root.path() + "/out/show");
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/out/show.brvn"));
    // This is the first export's notice, though the second export has ended by now.
    EXPECT_TRUE(runUntil([&] { return screen->notice() == "Saved to " + root.path() + "/out/show.BRVN.brvn"; }));
}

// Takes one project through the whole menu. Each step finds its tile again by name, because the
// step before may have replaced the tiles.
TEST_F(Projects, TheTileMenuRenamesDuplicatesAndDeletesOnlyAfterYes) {
    await(store().create("Show"));
    openScreen();
    ProjectTile* show = tile("Show");
    EXPECT_EQ(textsOf(show->menu()), (QStringList{"Rename", "Duplicate", "Export .brvn…", "Delete"}));

    answerPrompt("   ");
    trigger(show, "Rename");
    drainEvents();
    EXPECT_EQ(proposed, "Show");
    // A blank name leaves the project as it was, just as a cancelled prompt would.
    EXPECT_EQ(storedNames(), QStringList{"Show"});
    answerPrompt(" Facade ");
    trigger(tile("Show"), "Rename");
    ASSERT_TRUE(listShows({"Facade"}));
    EXPECT_EQ(storedNames(), QStringList{"Facade"});

    trigger(tile("Facade"), "Duplicate");
    ASSERT_TRUE(listShows({"Facade (copy)", "Facade"}));

    QString title;
    QString text;
    // Sets up the answer to the next confirmation and copies its title and secondary text out for
    // the checks below. Refusing goes through reject(), agreeing through the button marked as
    // destructive.
    const auto answerDelete = [&](bool yes) {
        onNextPopup([&, yes](QWidget* open) {
            auto* dialog = qobject_cast<QDialog*>(open);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (label->property("textStyle") == "secondary") text = label->text();
            if (!yes) return dialog->reject();
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == "Delete") {
                    EXPECT_EQ(button->property("variant"), "destructive");
                    button->click();
                }
        });
    };
    answerDelete(false);
    trigger(tile("Facade (copy)"), "Delete");
    ASSERT_TRUE(runUntil([&] { return !title.isEmpty(); })) << "the confirmation was answered";
    // Gives a delete that was wrongly started the chance to run before the store is checked.
    drainEvents();
    EXPECT_EQ(title, "Delete \"Facade (copy)\"?");
    EXPECT_EQ(text, "The project and the media copied into it will be deleted.");
    EXPECT_EQ(storedNames(), (QStringList{"Facade (copy)", "Facade"})) << "no answers no";
    answerDelete(true);
    trigger(tile("Facade (copy)"), "Delete");
    ASSERT_TRUE(listShows({"Facade"}));
    EXPECT_EQ(storedNames(), QStringList{"Facade"});
}

// A delete whose files do not all go (the system refuses one): the project leaves the list all
// the same, and the screen says that files stayed and why.
TEST_F(Projects, ADeleteThatLeavesFilesBehindTakesTheProjectOffTheListAndSaysWhy) {
    const ProjectPtr show = await(store().create("Show"));
    // Puts a file into the project's own media folder, so that the delete has something it can
    // fail on.
    QFile film(store().dirOf(show->id) + "/media/film.mp4");
    ASSERT_TRUE(film.open(QIODevice::WriteOnly));
    film.close();
    // The function gives the error to report for a path: EACCES for the film, 0 to let the removal
    // go ahead. It is a named object so that it lasts through the delete below.
    const fileops::RemovalFault refused([](const QString& path) { return path.endsWith("/media/film.mp4") ? EACCES : 0; });
    openScreen();
    onNextPopup([](QWidget* open) {
        for (QPushButton* button : open->findChildren<QPushButton*>())
            if (button->text() == "Delete") button->click();
    });
    trigger(tile("Show"), "Delete");
    ASSERT_TRUE(listShows({}));
    // The middle sentence is the reason, here for the refused permission; the others say what
    // happened and what comes next.
    const QString told = "\"Show\" was deleted, but some of its files could not be removed. This folder cannot be written to. "
                         "Brivon will try again later.";
    EXPECT_TRUE(runUntil([&] { return screen->notice() == told; })) << screen->notice().toStdString();
    EXPECT_EQ(storedNames(), QStringList{});
}

// The list is read again while a tile's menu is open: the menu stays over the tile the new list
// replaced, hidden until the events under way are done, and the choice made in it then counts.
class ProjectsOverlap : public Projects {};

// Picks Delete in a tile's menu just after the tile was hidden by a new list, before it is gone.
class ChoiceAfterTheSwap : public QObject {
public:
    explicit ChoiceAfterTheSwap(ProjectTile* tile) : tile_(tile) { tile->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // The list hides the old tile when it puts a new one in its place. The flag keeps a second
        // Hide event from making the choice twice.
        if (event->type() == QEvent::Hide && !posted) {
            posted = true;
            // Queued, so the choice is made after the hiding is done and not in the middle of it.
            // The QPointer copy is null if the tile has gone by then, and chosen stays false. It
            // turns true only after trigger() has returned.
            QMetaObject::invokeMethod(
                qApp, [tile = tile_, this] { chosen = tile && (actionOf(tile)->trigger(), true); }, Qt::QueuedConnection);
        }
        // The event is only watched; the tile still handles it.
        return false;
    }
    static QAction* actionOf(ProjectTile* tile) {
        for (QAction* action : tile->menu()->actions())
            if (action->text() == "Delete") return action;
        return nullptr;
    }
    bool posted = false;
    bool chosen = false;

private:
    QPointer<ProjectTile> tile_;
};

TEST_F(ProjectsOverlap, AChoiceInTheMenuOfATileTheListJustReplacedCounts) {
    await(store().create("Show"));
    openScreen();
    // The filter must sit on the present tile before the list is read again, or the Hide event it
    // waits for would be missed.
    ChoiceAfterTheSwap choice(tile("Show"));
    bool asked = false;
    onNextPopup([&](QWidget* open) {
        asked = true;
        for (QPushButton* button : open->findChildren<QPushButton*>())
            if (button->text() == "Delete") button->click();
    });
    container.invalidate(projectListProvider);
    ASSERT_TRUE(runUntil([&] { return choice.chosen; })) << "the menu's choice was made on the replaced tile";
    EXPECT_TRUE(asked);
    ASSERT_TRUE(listShows({}));
    EXPECT_EQ(storedNames(), QStringList{});
}

// The list may be read again while the rename prompt is open: the tile that asked is gone when
// the name comes back, and the rename still goes through.
TEST_F(Projects, ARenameOutlivesTheTileThatAskedForIt) {
    await(store().create("Show"));
    openScreen();
    // Becomes null when the tile is destroyed, which is how the handler below knows that it is
    // gone.
    QPointer<ProjectTile> asked = tile("Show");
    bool gone = false;
    whenOpen<TextPrompt>([&](TextPrompt* prompt) {
        container.invalidate(projectListProvider);
        gone = runUntil([&] {
            // Deferred deletes normally wait until control is back in the event loop that was
            // running when they were asked for. Sending them by type runs them here, while the
            // prompt is still open.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return asked.isNull();
        });
        prompt->findChild<QLineEdit*>()->setText("Facade");
        prompt->accept();
    });
    trigger(asked, "Rename");
    EXPECT_TRUE(gone);
    ASSERT_TRUE(listShows({"Facade"}));
    EXPECT_EQ(storedNames(), QStringList{"Facade"});
}

// Steps across two limits by one pixel each: 899 is narrow and 900 is wide; at 439 the quick
// button shows no text and at 440 it does.
TEST_F(Projects, TheLayoutFollowsTheWidth) {
    openScreen({899, 700});
    EXPECT_FALSE(screen->isWide());
    QPushButton* quick = screen->quickProjectionButton();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->text(), "Quick projection");
    EXPECT_TRUE(quick->isEnabled());
    EXPECT_EQ(screen->announcements(), nullptr);
    // The position is mapped into the screen's coordinates, because the button need not be a
    // direct child of the screen.
    const QRect buttons(screen->newProjectAction()->mapTo(screen, QPoint()), screen->newProjectAction()->size());
    EXPECT_TRUE(screen->rect().contains(buttons));
    EXPECT_GT(buttons.left(), screen->width() / 2) << "bottom right";
    EXPECT_GT(buttons.top(), screen->height() / 2);

    resizeTo(900);
    EXPECT_TRUE(screen->isWide());
    // The wide layout has no such button and offers the action elsewhere, so the pointer taken at
    // 899 is not used again below.
    EXPECT_EQ(screen->quickProjectionButton(), nullptr);
    EXPECT_TRUE(screen->quickProjectionAction()->isEnabled());
    EXPECT_EQ(screen->notificationsAction(), nullptr) << "the inbox is offered only when signed in";
    EXPECT_EQ(screen->findChild<QScrollArea*>("projectsAnnouncements"), nullptr) << "two columns without announcements";

    resizeTo(439);
    EXPECT_EQ(screen->quickProjectionButton()->text(), "");
    // Without its text the button still has to say what it does, so the tooltip carries the words.
    EXPECT_EQ(screen->quickProjectionButton()->toolTip(), "Quick projection");
    resizeTo(440);
    EXPECT_EQ(screen->quickProjectionButton()->text(), "Quick projection");
}

// The same announcements are a column 360 pixels wide in the wide layout and stand above the list
// in the narrow one.
TEST_F(Projects, AnnouncementsShowOnlyWhenThereAreAny) {
    cacheAnnouncement();
    openScreen();
    ASSERT_NE(screen->announcements(), nullptr);
    EXPECT_NE(screen->announcements()->view(), nullptr);
    const auto* column = screen->findChild<QScrollArea*>("projectsAnnouncements");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->width(), 360);
    resizeTo(600);
    ASSERT_NE(screen->announcements(), nullptr);
    EXPECT_LT(screen->announcements()->geometry().bottom(), screen->projectList()->geometry().top()) << "above the list";
}

TEST_F(Projects, ArchivesHandedOverTogetherAreImportedInTurnAndEveryFailureIsRead) {
    // An archive of a project that is then deleted, so the import is the only copy.
    const ProjectPtr made = await(store().create("Facade"));
    const QString archive = root.path() + "/Facade.brvn";
    await(store().exportToFile(made->id, archive));
    await(store().remove(made->id));
    openScreen();
    // The app reports when it can take files; an archive sent before that might find nobody
    // listening.
    ASSERT_TRUE(files.waitForCall("ready"));
    ASSERT_TRUE(listShows({}));
    hideBeforeTheEditor();

    // The two missing files come first, so both failures have to be shown before the good archive
    // may open its editor.
    const ui::ChannelValue::List paths{root.path() + "/first-missing.brvn", root.path() + "/second-missing.brvn", archive};
    // Timed from before the first notice can show and up to when the second is seen: a busy
    // machine only lengthens what is measured, never shortens it.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    EXPECT_TRUE(files.invoke("openFiles", paths).isSuccess());
    // Each notice is read in full before the next replaces it or an editor covers it.
    QStringList notices;
    qint64 secondAfter = 0;
    const auto editorShown = [&] { return qobject_cast<EditorScreen*>(navigator().top()) != nullptr; };
    ASSERT_TRUE(runUntil(
        [&] {
            const QString notice = screen->notice();
            // The condition is polled many times while one notice is showing, so a text is
            // recorded only when it differs from the last one.
            if (!notice.isEmpty() && (notices.isEmpty() || notices.back() != notice)) {
                notices << notice;
                if (notices.size() == 2) secondAfter = sinceFirst.elapsed();
            }
            if (!editorShown()) return false;
            // Checked on the first poll that finds the editor on top, when a notice still showing
            // would be covered by it.
            EXPECT_TRUE(screen->notice().isEmpty()) << "the editor opened over a notice";
            return true;
        }));
    ASSERT_EQ(notices.size(), 2) << notices.join(" | ").toStdString();
    // The second notice may come only after the first has had its full time, less half a second of
    // slack.
    EXPECT_GE(secondAfter, (SnackBar::defaultDuration - std::chrono::milliseconds(500)).count())
        << "the second failure replaced the first";
    EXPECT_TRUE(notices[0].startsWith("Could not open: ") && notices[0].contains("first-missing"))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[1].contains("second-missing")) << notices[1].toStdString();
    EXPECT_EQ(current().state()->name, "Facade");

    // More archives while the editor is open bring the screen back first.
    files.invoke("openFiles", ui::ChannelValue::List{archive});
    // An import makes a new project even when the name is taken, so the list ends up with two
    // named "Facade".
    ASSERT_TRUE(runUntil([&] { return listShows({"Facade", "Facade"}) && editorShown(); }));
    navigator().pop();
    EXPECT_TRUE(runUntil([&] { return current().state() == nullptr; }));
}

// Saves pictures of the screen when BRIVON_SCREENSHOT_DIR names a folder; skipped otherwise.
TEST_F(Projects, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SCREENSHOT_DIR not set";
    cacheAnnouncement();
    openScreen();
    ASSERT_TRUE(listShows({}));
    const auto shoot = [&](const QString& name) {
        // One size for each layout: wide, narrow, and narrow with the quick button reduced to its
        // icon.
        for (const QSize size : {QSize(1280, 800), QSize(899, 700), QSize(439, 800)}) {
            resizeTo(size.width(), size.height());
            QTest::qWait(300);
            EXPECT_TRUE(host.grab().save(QString("%1/projects-%2-%3.png").arg(folder, name).arg(size.width())));
        }
    };
    shoot("empty");
    for (const char* name : {"Facade", "Church window", "Stage left", "A project with a rather long name for its tile"})
        await(store().create(name));
    container.invalidate(projectListProvider);
    // Only the number of tiles is waited for; their order does not matter to the pictures.
    ASSERT_TRUE(runUntil([&] { return screen->projectList()->tiles().size() == 4; }));
    shoot("projects");
}

namespace {

// One project open at a time: quick clicks on a row, an archive handed over while "New project"
// asks for a name, and opens asked for while another runs. Each migration of a project's own media
// waits at a gate the test opens.
class OpenOnce : public Projects {
protected:
    OpenOnce() {
        // Counts each migration that is asked for. With the gate open it gets a finished future.
        // With the gate shut it gets the future of a started promise kept in held, so the open
        // that asked stays pending until the test finishes that promise.
        container.read(mediaLibraryProvider)->setMigrationGate([this] {
            ++migrations;
            if (gateOpen) return QtFuture::makeReadyFuture();
            held.push_back(std::make_shared<QPromise<void>>());
            held.back()->start();
            return held.back()->future();
        });
    }
    // Lets the held migrations go on, each one's open run to its end before the next goes.
    void openGate() {
        // Set before the loop: an open resumed below may ask for another migration, and with the
        // gate still shut that would add to held while it is being walked.
        gateOpen = true;
        for (const auto& migration : held) {
            migration->finish();
            settle();
        }
        held.clear();
    }

    // A project whose picture, video and sound stand in its own media folder.
    ProjectPtr withOwnMedia(const QString& name) {
        const ProjectPtr project = await(store().create(name));
        // The scene names its media relative to the media root, so the root is put in front only
        // when the files are written.
        const QString own = ProjectStore::mediaDirOf(project->id) + "/";
        writePicture(root.path() + "/" + own + "picture.png");
        writeFile(root.path() + "/" + own + "clip.mp4", QByteArray(64 * 1024, 'v'));
        writeFile(root.path() + "/" + own + "tone.wav", QByteArray(16 * 1024, 's'));
        // The three files are used in three ways, as a picture layer, a video layer and an audio
        // track, so each kind of reference is followed.
        const ScenePtr scene = Scene::defaultScene()->copyWith(
            {.mappings = std::vector{layerShowing("l1", ImagePaint::make(own + "picture.png")),
                                     layerShowing("l2", VideoPaint::make(own + "clip.mp4"))},
             .audioTracks = std::vector{trackPlaying("t1", {own + "tone.wav"})}});
        return await(store().save(project->copyWith({.scene = scene})));
    }
    // The media paths the scene names whose files are gone.
    QStringList missingMedia(const Scene& scene) {
        const QStringList paths = mediaPathsOf(scene);
        // Without this count, a scene that had lost its paths would report nothing missing and
        // pass.
        EXPECT_EQ(paths.size(), 3) << paths.join(", ").toStdString();
        QStringList missing;
        for (const QString& path : paths)
            if (!QFileInfo::exists(root.path() + "/" + path)) missing << path;
        return missing;
    }
    // Runs the queued calls and the file work they hand to worker threads until none is left.
    static void settle() {
        // Queued calls may start file work, and finished work may queue more calls, so one quiet
        // round proves little. Three in a row are needed: a worker still active after the second
        // round puts the count back from 1 to 0. The wait in each round is bounded, so a hang
        // fails the test.
        for (int quiet = 0; quiet < 3;) {
            ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(static_cast<int>(hangBound.count())));
            drainEvents();
            quiet = QThreadPool::globalInstance()->activeThreadCount() == 0 ? quiet + 1 : 0;
        }
    }
    // Looks through the whole stack of pages, so an editor opened twice is found even when the
    // other one covers it.
    std::vector<EditorScreen*> editorPages() const {
        std::vector<EditorScreen*> editors;
        for (int i = 0; i < pages->count(); ++i)
            if (auto* editor = qobject_cast<EditorScreen*>(pages->widget(i))) editors.push_back(editor);
        return editors;
    }
    bool editorOnTop() { return qobject_cast<EditorScreen*>(navigator().top()) != nullptr; }
    static bool saysSaved(QWidget* page) {
        // The host window is hidden in these tests, so isVisible() would be false for every snack
        // bar. isHidden() tells whether the bar itself was hidden.
        for (SnackBar* snack : page->findChildren<SnackBar*>())
            if (!snack->isHidden() && snack->text() == "Project saved") return true;
        return false;
    }

    // The migrations waiting at the gate while it is shut.
    std::vector<std::shared_ptr<QPromise<void>>> held;
    bool gateOpen = false;
    int migrations = 0;
};

}  // namespace

TEST_F(OpenOnce, QuickClicksOnARowOpenItsProjectOnceWithItsMedia) {
    const std::vector<std::pair<const char*, std::function<void(ProjectTile*)>>> ways{
        {"two clicks", [](ProjectTile* row) { for (int i = 0; i < 2; ++i) click(row); }},
        {"three clicks", [](ProjectTile* row) { for (int i = 0; i < 3; ++i) click(row); }},
        {"a double click",
         [](ProjectTile* row) {
             // As the window system delivers one: press, release, double-click press, release.
             click(row);
             QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
             QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
         }},
    };
    openScreen();
    for (const auto& [name, clicks] : ways) {
        SCOPED_TRACE(name);
        // The round before left the gate open and its migration counted; each way of clicking
        // starts afresh.
        gateOpen = false;
        migrations = 0;
        const ProjectPtr show = withOwnMedia(name);
        container.invalidate(projectListProvider);
        // The round before hid the window, and the row must be on screen again to be clicked.
        showHost();
        clicks(tile(name));
        hideBeforeTheEditor();
        // The gate is shut, so the first open stops at it, while a second one, if let through,
        // would get there too and be counted.
        settle();
        EXPECT_EQ(migrations, 1) << "a second open read the document beside the first";

        openGate();
        ASSERT_TRUE(runUntil([&] { return editorOnTop(); }));
        // Waits again with the editor already up, so that a second editor still on its way would
        // be found by the count.
        settle();
        EXPECT_EQ(editorPages().size(), 1u);
        ASSERT_NE(current().state(), nullptr);
        EXPECT_EQ(current().state()->id, show->id);
        // Checked both on disk and in the open scene. A wrong path held only in memory would reach
        // the disk with the next save.
        EXPECT_EQ(missingMedia(*onDisk(show->id)->scene), QStringList{});
        EXPECT_EQ(missingMedia(*controller().state()), QStringList{}) << "what the next save writes";

        navigator().pop();
        ASSERT_TRUE(runUntil([&] { return current().state() == nullptr; }));
        settle();
        EXPECT_EQ(navigator().top(), home) << "back lands on the projects screen";
        EXPECT_TRUE(editorPages().empty());
        EXPECT_EQ(current().state(), nullptr) << "a click left waiting opened the project again";
        EXPECT_EQ(missingMedia(*onDisk(show->id)->scene), QStringList{});
    }
}

TEST_F(OpenOnce, AnArchiveHandedOverWhileANewProjectIsNamedWaitsForThatProject) {
    const ProjectPtr made = await(store().create("Facade"));
    const QString archive = root.path() + "/Facade.brvn";
    await(store().exportToFile(made->id, archive));
    await(store().remove(made->id));
    // No migration is held yet, so this only leaves the gate open; here the prompt is what the
    // archive has to wait for.
    openGate();
    openScreen();
    ASSERT_TRUE(files.waitForCall("ready"));
    ASSERT_TRUE(listShows({}));

    // Hands the archive over while the prompt is open and lets everything queued run, which gives
    // its editor every chance to appear too early. Only then is the name accepted.
    whenOpen<TextPrompt>([&](TextPrompt* prompt) {
        prompt->findChild<QLineEdit*>()->setText("X");
        EXPECT_TRUE(files.invoke("openFiles", ui::ChannelValue::List{archive}).isSuccess());
        settle();
        EXPECT_TRUE(editorPages().empty()) << "the archive's editor opened under the prompt";
        prompt->accept();
    });
    hideBeforeTheEditor();
    click(screen->newProjectAction());
    ASSERT_TRUE(runUntil([&] { return editorOnTop(); }));
    ASSERT_NE(current().state(), nullptr);
    EXPECT_EQ(current().state()->name, "X");
    EXPECT_EQ(editorPages().size(), 1u);

    // The back arrow: X is written and closed; the archive opens in an editor of its own.
    navigator().pop();
    // The archive may open right after X closes, so the moment with no project can slip by between
    // two polls; another name counts as well.
    ASSERT_TRUE(runUntil([&] { return !current().state() || current().state()->name != "X"; }));
    // An editor page may already be up while the projects change over. Saving from it must not
    // claim success with no project open, and it must have a project behind it. With no page up
    // yet the loop does nothing.
    for (EditorScreen* page : editorPages()) {
        await(saveNow(page, container));
        EXPECT_FALSE(saysSaved(page) && !current().state()) << "Project saved, with nothing written";
        ASSERT_NE(current().state(), nullptr) << "an editor page of no project";
    }
    ASSERT_TRUE(runUntil([&] { return editorOnTop(); }));
    ASSERT_NE(current().state(), nullptr);
    EXPECT_EQ(current().state()->name, "Facade");
    EXPECT_EQ(editorPages().size(), 1u);

    navigator().pop();
    ASSERT_TRUE(runUntil([&] { return current().state() == nullptr; }));
    settle();
    EXPECT_EQ(navigator().top(), home);
    EXPECT_TRUE(editorPages().empty());
    EXPECT_EQ(storedNames().size(), 2);
}

// What the quick-projection wizard does: it opens its new project through the holder itself.
TEST_F(OpenOnce, AnOpenAskedForWhileAnotherRunsStartsOnceItHasEnded) {
    const ProjectPtr show = withOwnMedia("Show");
    const QFuture<void> first = current().open(show->id);
    // Asked for before the first has been awaited, so both are under way at once. One migration at
    // the gate shows that the second has not begun its own.
    const QFuture<void> second = current().open(show->id);
    settle();
    EXPECT_EQ(migrations, 1) << "the second open read the document beside the first";
    EXPECT_FALSE(second.isFinished());

    openGate();
    await(first);
    await(second);
    EXPECT_EQ(missingMedia(*onDisk(show->id)->scene), QStringList{});
    EXPECT_EQ(missingMedia(*controller().state()), QStringList{}) << "what the next save writes";
}

// A migration cut short (its library went) fails the open; the project's media stay where they are.
TEST_F(OpenOnce, AnOpenWhoseMigrationIsCutShortFails) {
    const ProjectPtr show = withOwnMedia("Show");
    const QFuture<void> opening = current().open(show->id);
    settle();
    // Also guards the front() calls below, which need a held migration.
    ASSERT_EQ(held.size(), 1u);
    // Cancelling before finishing gives the waiting open a cancelled future instead of a completed
    // one, and that has to surface as an exception from the open.
    held.front()->future().cancel();
    held.front()->finish();
    held.clear();
    EXPECT_ANY_THROW(await(opening));
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
    // The stored scene must still name files that exist, so the project can be opened again later.
    EXPECT_EQ(missingMedia(*onDisk(show->id)->scene), QStringList{});
}

// The editor's save with no project open, as on a station's scene edited from here.
TEST_F(OpenOnce, ASaveWithNoProjectOpenClaimsNothing) {
    // A bare widget with its own snack bar takes the editor page's place, so any claim that
    // something was saved would show on that bar.
    auto* page = new QWidget(home);
    auto* snack = new SnackBar(page);
    await(saveNow(page, container));
    EXPECT_TRUE(snack->isHidden()) << snack->text().toStdString();
}
