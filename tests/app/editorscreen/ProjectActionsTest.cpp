/*
 * Runs the project actions for saving, exporting and renaming against real files, and checks the
 * file, the open project and the snack bar's message after each. An action that opens a dialog
 * gets its answer prepared first by one of the answer helpers, because await() does not return
 * until the dialog has been dealt with. Failures are produced by blocking the project's folder,
 * after which the message must say what went wrong and the old state must remain. The last test
 * reads the project menu with and without an open project.
 */
#include "EditorScreenSupport.h"

#include "editor/screen/EditorProjectActions.h"
#include "editor/screen/ProjectButton.h"
#include "editor/screen/SaveNow.h"
#include "widgets/SnackBar.h"
#include "home/ExportProjectFile.h"
#include "home/ProjectFileType.h"

#include <QFileDialog>
#include <QLineEdit>

namespace brivon::testing {
namespace {

// The project menu's actions from a view on a page that has a snack bar.
class ProjectActionsTest : public EditorScreenFixture {
protected:
    ProjectActionsTest() {
        snack = new SnackBar(home);
        view = new QWidget(home);
        showHost();
    }

    // The file name is captured by value, because the dialog opens only after this helper has
    // returned.
    static void answerSave(const QString& file) {
        onNextPopup([file](QWidget* open) {
            auto* dialog = qobject_cast<QFileDialog*>(open);
            ASSERT_NE(dialog, nullptr) << "no file dialog";
            dialog->selectFile(file);
            // Called by name because accept is a protected slot of QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    static void answerPrompt(const QString& text) {
        onNextPopup([text](QWidget* open) {
            // The prompt must contain a line edit. It is found by type, so the helper does not
            // depend on the class of the prompt.
            open->findChild<QLineEdit*>()->setText(text);
            QMetaObject::invokeMethod(open, "accept");
        });
    }
    static void cancelPrompt() {
        onNextPopup([](QWidget* open) { QMetaObject::invokeMethod(open, "reject"); });
    }

    SnackBar* snack;
    QWidget* view;
};

TEST_F(ProjectActionsTest, SaveConfirmsOnlyAWrittenProject) {
    const ProjectPtr show = opened();
    controller().addBlank();
    await(saveNow(view, container));
    // Read back from the disk, so a layer that exists only in memory would not pass.
    EXPECT_EQ(onDisk(show->id)->scene->mappings.size(), 1u);
    EXPECT_TRUE(snack->isVisible());
    EXPECT_EQ(snack->text(), "Project saved");
    // A second confirmation replaces the first and starts its own second.
    snack->showMessage("something else");
    await(saveNow(view, container));
    EXPECT_EQ(snack->text(), "Project saved");
    // The message goes away by itself, without a further action.
    EXPECT_TRUE(runUntil([&] { return !snack->isVisible(); }));

    // The same action with the folder blocked must replace the confirmation with the reason for
    // the failure.
    blockProjectFolder(show->id);
    controller().addBlank();
    await(saveNow(view, container));
    EXPECT_TRUE(snack->text().startsWith("Could not save: ")) << snack->text().toStdString();
}

TEST_F(ProjectActionsTest, ExportWritesTheArchiveOrShowsWhyNot) {
    const ProjectPtr show = opened(QStringLiteral("a/b:c"));
    // A slash and a colon cannot stand in file names everywhere, so each becomes an underscore.
    EXPECT_EQ(projectFileType::suggestedName(show->name), "a_b_c.brvn");
    // The ending is compared with its case: "BRVN" does not count as "brvn", so the extension is
    // added once more.
    EXPECT_EQ(projectFileType::withExtension("show.BRVN"), "show.BRVN.brvn");
    const QString target = root.path() + "/out/show";
    QDir().mkpath(root.path() + "/out");
    // The chosen name has no extension. The file on the disk and the message must both carry the
    // added ".brvn".
    answerSave(target);
    await(editorProjectActions::exportProject(view, container));
    EXPECT_TRUE(QFileInfo::exists(target + ".brvn"));
    EXPECT_EQ(snack->text(), "Saved to " + target + ".brvn");
    EXPECT_EQ(analytics->events.back().name, "project.share");

    // Cancelling the dialog writes nothing and says nothing.
    snack->hide();
    onNextPopup([](QWidget* open) { QMetaObject::invokeMethod(open, "reject"); });
    await(exportProjectFile(view, container, show));
    EXPECT_FALSE(snack->isVisible());

    blockProjectFolder(show->id);
    answerSave(root.path() + "/out/again.brvn");
    // The failure reaches the caller as an exception and the user as a message, so a caller need
    // not show it again.
    EXPECT_ANY_THROW(await(exportProjectFile(view, container, show)));
    EXPECT_TRUE(snack->text().startsWith("Could not export: ")) << snack->text().toStdString();
    // A failed export leaves no file behind under the chosen name.
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/out/again.brvn"));
}

TEST_F(ProjectActionsTest, RenameRenamesBothOrNeither) {
    const ProjectPtr show = opened();
    // A cancelled prompt and a name of blanks only are both no rename, so "Show" is still there
    // after the two calls.
    cancelPrompt();
    await(editorProjectActions::rename(view, container, show));
    answerPrompt("   ");
    await(editorProjectActions::rename(view, container, show));
    EXPECT_EQ(container.read(currentProjectProvider)->name, "Show");

    // The blanks around the name are removed, and both the open project and the file on the disk
    // must take "Facade".
    answerPrompt("  Facade ");
    await(editorProjectActions::rename(view, container, show));
    EXPECT_EQ(container.read(currentProjectProvider)->name, "Facade");
    EXPECT_EQ(onDisk(show->id)->name, "Facade");

    blockProjectFolder(show->id);
    answerPrompt("Tower");
    // Takes the current project from the provider, because show was fetched before the first
    // rename.
    EXPECT_ANY_THROW(await(editorProjectActions::rename(view, container, container.read(currentProjectProvider))));
    EXPECT_EQ(container.read(currentProjectProvider)->name, "Facade") << "a failed rename keeps the old name";
    EXPECT_TRUE(snack->text().startsWith("Could not rename: ")) << snack->text().toStdString();
}

TEST_F(ProjectActionsTest, TheMenuEnablesOnlyOpeningWithoutAProjectAndShowsTheKeys) {
    ProjectButton button(container, "Brivon", view);
    QMenu* menu = button.fill();
    // The order of the entries is part of the check, since the whole list is compared.
    EXPECT_EQ(textsOf(menu), (QStringList{"Save", "Export .brvn…", "Export MP4 video…", "Open .brvn…", "Rename project"}));
    QStringList enabled;
    for (QAction* action : menu->actions())
        if (action->isEnabled()) enabled << action->text();
    EXPECT_EQ(enabled, QStringList{"Open .brvn…"});
    EXPECT_EQ(actionNamed(menu, "Save")->shortcut().toString(QKeySequence::NativeText), "Ctrl+S");
    EXPECT_EQ(actionNamed(menu, "Open .brvn…")->shortcut().toString(QKeySequence::NativeText), "Ctrl+O");

    // The menu is filled again after the project opens, because the entries checked above were
    // made without one.
    opened();
    for (QAction* action : button.fill()->actions()) EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_EQ(button.saveMark()->toolTip(), "Saved");
    controller().addBlank();
    // The mark changes with the edit itself; no events are run between the two lines.
    EXPECT_EQ(button.saveMark()->toolTip(), "Pending changes (autosaves)");
}

}  // namespace
}  // namespace brivon::testing
