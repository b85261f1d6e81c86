// The real app in the main engine and in the output window's engine, the real host between them:
// the editor opened from the home page drives the output on MON-2 while it is shown; once it has
// been left the output is black and no longer follows the scene.
#include "RealAppEngines.h"

#include "show/SceneNotifier.h"
#include "editor/screen/CanvasArea.h"
#include "editor/screen/EditorScreen.h"
#include "home/ProjectListArea.h"
#include "home/ProjectTile.h"
#include "home/ProjectsScreen.h"
#include "model/PaintSource.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "shell/BrivonApp.h"
#include "state/Container.h"

#include <QTest>
#include <QToolButton>

namespace brivon::testing {
namespace {

// The default layer spans 0.2 .. 0.8 of the output; on MON-2 its right edge lies at x = 1024.
const QRect pastLayerEdge(mon2.x() + 1024 + 12, mon2.center().y() - 20, 40, 40);
const QRect outputMiddle(mon2.center() - QPoint(40, 40), QSize(80, 80));

TEST(EditorEndToEnd, TheEditorOpenedFromHomeMovesTheLayerOnTheOutputUntilItIsLeft) {
    RealAppEngines apps;
    ASSERT_NE(apps.manager.window("out-1"), nullptr) << "out-1 did not open on MON-2";
    ui::UiEngine& main = apps.main;
    BrivonApp* root = apps.root();
    ASSERT_NE(root, nullptr);
    state::Container& container = root->container();
    auto* home = root->findChild<ProjectsScreen*>();
    ASSERT_NE(home, nullptr);
    QWidget* window = main.surface()->window();
    window->resize(1280, 800);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, int(hangBound.count())));

    const QString name = QStringLiteral("End to end ") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const auto store = container.read(projectStoreProvider);
    const ProjectPtr project = await(store->create(name));
    container.invalidate(projectListProvider);
    ProjectTile* tile = nullptr;
    ASSERT_TRUE(runUntil([&] { return (tile = home->projectList()->tileNamed(name)) != nullptr && tile->isVisible(); }));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());

    EditorScreen* editor = nullptr;
    ASSERT_TRUE(runUntil([&] { return (editor = root->findChild<EditorScreen*>()) && editor->isVisible(); }));
    SceneNotifier& scene = container.notifier(sceneProvider);
    scene.add(ColorPaint::make(0xFFFF0000));
    EXPECT_TRUE(showsColour(outputMiddle, QColor(255, 0, 0)));
    EXPECT_TRUE(showsColour(pastLayerEdge, Qt::black, std::chrono::milliseconds(0)));

    // Ten Shift+Right: 100 output pixels, about 67 on MON-2.
    editor->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window(), int(hangBound.count())));
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(showsColour(pastLayerEdge, QColor(255, 0, 0)));

    // Back: the project is written and closed, the outputs get the empty scene once (black, as at
    // start-up) and hear nothing more.
    editor->canvasArea()->toolbar()->backButton()->click();
    ASSERT_TRUE(runUntil([&] { return container.read(currentProjectProvider) == nullptr; }));
    EXPECT_EQ(await(store->load(project->id))->scene->mappings.size(), 1u);
    EXPECT_TRUE(showsColour(outputMiddle, Qt::black));
    scene.add(ColorPaint::make(0xFF0000FF));
    EXPECT_FALSE(showsColour(outputMiddle, QColor(0, 0, 255), std::chrono::milliseconds(1500)));
    EXPECT_TRUE(showsColour(outputMiddle, Qt::black, std::chrono::milliseconds(0)));

    await(store->remove(project->id));
}

}  // namespace
}  // namespace brivon::testing
