// The whole app walked through its screens on a real display: no painter starts on a device that
// cannot be painted.
#include "MainEngine.h"

#include "LogCapture.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/LiveLauncher.h"
#include "home/OpenProject.h"
#include "home/ProjectsScreen.h"
#include "live/LiveScreen.h"
#include "project/ProjectStore.h"
#include "settings/screen/SettingsScreen.h"
#include "shell/Navigator.h"
#include "stations/RemoteScreen.h"
#include "theme/BrivonIcons.h"

#include <QTest>

#include <functional>

namespace brivon::testing {
namespace {

// Opens the screens one after another and lets each paint at several sizes, then searches the
// whole log for lines that name QPainter. Qt reports a painter that cannot begin as a warning and
// carries on, so the log is where such a failure shows.
TEST(PainterWarnings, NoneFromTheProjectsToTheLiveScreen) {
    // Capturing starts before the engine, so warnings from the first paint of the app count too.
    LogCapture log;
    MainEngine main;
    main.start();
    state::Container& container = main.container();
    Navigator& navigator = *container.read(navigatorKeyProvider);
    QWidget* window = main.root()->window();
    window->resize(1280, 800);
    window->show();
    // A window that is not exposed gets no paint events, and the walk would then pass without
    // having painted anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Waits until the wanted screen is on top, then makes it paint at full size, smaller and at
    // full size again. A screen that does not arrive is named in the failure, and the walk goes
    // on.
    const auto reached = [&](const char* screen, const std::function<bool(QWidget*)>& isIt) {
        EXPECT_TRUE(runUntil([&] { return isIt(navigator.top()); })) << screen;
        drainEvents();
        // Paints at once, where update() would leave it to the event loop.
        window->repaint();
        // The window a size smaller and back, as a user drags it.
        window->resize(900, 640);
        drainEvents();
        window->resize(1280, 800);
        drainEvents();
    };
    // The home page may sit inside the navigator's top widget, so its children are searched as
    // well.
    const auto projects = [](QWidget* top) { return top && (qobject_cast<ProjectsScreen*>(top) || top->findChild<ProjectsScreen*>()); };
    reached("projects", projects);

    SettingsScreen::open(container, navigator);
    reached("settings", [](QWidget* top) { return qobject_cast<SettingsScreen*>(top); });
    RemoteScreen::open(container);
    reached("remote", [](QWidget* top) { return qobject_cast<RemoteScreen*>(top); });
    // Two screens lie on the home page, remote over settings, so two pops lead back to it.
    navigator.pop();
    navigator.pop();
    reached("projects again", projects);

    const ProjectPtr show = await(container.read(projectStoreProvider)->create("Show"));
    // Not waited for here; the check below polls the navigator until the editor is on top.
    const QFuture<void> opening = openProject(navigator.top(), container, show->id);
    reached("editor", [](QWidget* top) { return qobject_cast<EditorScreen*>(top); });
    static_cast<void>(container.read(liveLauncherProvider)->open());
    reached("live", [](QWidget* top) { return qobject_cast<LiveScreen*>(top); });
    navigator.pop();
    reached("editor again", [](QWidget* top) { return qobject_cast<EditorScreen*>(top); });

    QStringList painting;
    for (const QString& line : log.lines())
        if (line.contains("QPainter")) painting << line;
    EXPECT_TRUE(painting.isEmpty()) << painting.size() << " painter warnings, the first: " << painting.value(0).toStdString();
}

TEST(PainterWarnings, AnIconAskedForAtNoSizeIsAnEmptyPicture) {
    const QIcon icon = brivonIcon(QStringLiteral("delete"));
    ASSERT_FALSE(icon.isNull());
    LogCapture log;
    // One zero side is enough to make a size empty, so each side is tried alone, along with the
    // negative size that a default QSize has.
    for (const QSize size : {QSize(0, 0), QSize(0, 24), QSize(24, 0), QSize(-1, -1)}) {
        EXPECT_TRUE(icon.pixmap(size).isNull()) << size.width() << "x" << size.height();
        // The disabled look at double density is asked for as well, since it must cope with an
        // empty size just as the normal one does.
        EXPECT_TRUE(icon.pixmap(size, 2.0, QIcon::Disabled).isNull()) << size.width() << "x" << size.height();
    }
    EXPECT_FALSE(icon.pixmap(QSize(24, 24)).isNull());
    // A null picture is not enough: getting it must log nothing, and neither may the real 24 by 24
    // picture.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().size() << " lines:\n" << log.lines().join(u'\n').toStdString();
}

}  // namespace
}  // namespace brivon::testing
