// The real app in the main engine and in the output window's engine, the real host between them:
// MON-1 1920x1080 at 0,0 (primary) and MON-2 1280x720 at 1920,0.
#include "RealAppEngines.h"

#include "show/SceneNotifier.h"
#include "show/SceneSync.h"
#include "model/PaintSource.h"
#include "shell/BrivonApp.h"
#include "state/Container.h"

namespace brivon::testing {
namespace {

const QRect middle(mon2.center() - QPoint(100, 100), QSize(200, 200));

TEST(EndToEnd, AnEditInTheMainEngineIsDrawnByTheOutputWindow) {
    RealAppEngines apps;
    ASSERT_NE(apps.manager.window("out-1"), nullptr) << "out-1 did not open on MON-2";
    BrivonApp* root = apps.root();
    ASSERT_NE(root, nullptr);
    state::Container& container = root->container();
    // What the editor does while it is shown.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});

    SceneNotifier& scene = container.notifier(sceneProvider);
    const QString layer = scene.add(ColorPaint::make(0xFFFF0000));
    // A new layer sits in the middle of its output, the rest stays black.
    EXPECT_TRUE(showsColour(middle, QColor(255, 0, 0)));
    EXPECT_TRUE(showsColour(QRect(mon2.topLeft(), QSize(40, 40)), Qt::black, std::chrono::milliseconds(0)));

    scene.setPaint(layer, ColorPaint::make(0xFF0000FF));
    EXPECT_TRUE(showsColour(middle, QColor(0, 0, 255)));
}

}  // namespace
}  // namespace brivon::testing
