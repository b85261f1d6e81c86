// The projectors dialog of the real app in the main engine, the real host's output windows on
// Xvfb: MON-1 1920x1080 at 0,0 (primary) and MON-2 1280x720 at 1920,0.
#include "HostTestSupport.h"

#include "AppEntrypoints.h"
#include "editor/panels/ProjectorRow.h"
#include "editor/panels/ProjectorsDialog.h"
#include "shell/BrivonApp.h"
#include "state/Container.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace brivon::testing {
namespace {

// False on a null window, so a wait can call it both before the manager has made the window and
// after it has dropped it.
bool onScreen(const QWidget* window, const QString& name) {
    return window && window->isVisible() && window->screen() && window->screen()->name() == name;
}

// Drives one output through close, choice of monitor, open and close again by clicking the
// dialog's row, and checks each step on the host's own window as well as on the row.
TEST(ProjectorsOnScreens, TheDialogOpensAnOutputOnTheSecondMonitorAndClosesIt) {
    // Output windows and the dialog close during the test; Qt must not take the last one as a
    // reason to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::UiEngine main(QStringLiteral("brivon"), appEntrypoints());
    main.run(ui::mainEntrypoint);
    host::OutputWindowManager manager(appEntrypoints());
    manager.attachMain(main.hostMessenger());
    ASSERT_TRUE(runUntil([&] { return onScreen(manager.window("out-1"), "MON-2"); })) << "out-1 did not open on MON-2";

    auto* root = main.surface()->findChild<BrivonApp*>();
    ASSERT_NE(root, nullptr);
    // The dialog is a child of root, so an early return from a failed ASSERT still leaves it an
    // owner.
    QPointer<ProjectorsDialog> dialog = new ProjectorsDialog(root->container(), root);
    dialog->show();
    ProjectorRow* row = dialog->row("out-1");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(runUntil([&] { return row->closeButton()->isVisible(); })) << "the dialog did not see out-1 open";

    QTest::mouseClick(row->closeButton(), Qt::LeftButton);
    // Both are awaited because the next steps use the row, which has to show its open button again
    // before it can be clicked.
    ASSERT_TRUE(runUntil([&] { return manager.window("out-1") == nullptr && row->openButton()->isVisible(); }));

    // The host's displays are in the menu; choosing the second one and opening puts it there.
    QComboBox* targets = row->targetBox();
    ASSERT_TRUE(runUntil([&] { return targets->findText(QStringLiteral("MON-2"), Qt::MatchStartsWith) >= 0; }));
    const int second = targets->findText(QStringLiteral("MON-2"), Qt::MatchStartsWith);
    EXPECT_EQ(targets->itemText(second), QStringLiteral("MON-2 · 1280×720"));
    targets->setCurrentIndex(second);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit targets->activated(second);
    drainEvents();
    EXPECT_EQ(dialog->shownTarget("out-1"), QStringLiteral("MON-2"));
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return onScreen(manager.window("out-1"), "MON-2"); }));
    EXPECT_EQ(manager.window("out-1")->geometry(), QRect(1920, 0, 1280, 720));
    // The window can be in place before the row has heard of it, so the status line is read only
    // after this wait.
    ASSERT_TRUE(runUntil([&] { return row->closeButton()->isVisible(); }));
    EXPECT_TRUE(row->statusLine()->text().endsWith(QStringLiteral("1280x720 @1.00x"))) << row->statusLine()->text().toStdString();

    QTest::mouseClick(row->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return manager.window("out-1") == nullptr; }));
    // Deleted while root, the manager and the engine still exist; the QPointer makes this harmless
    // if the dialog has already gone.
    delete dialog.data();
}

}  // namespace
}  // namespace brivon::testing
