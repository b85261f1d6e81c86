// The canvas repaints when what it shows changes, not at every tick of the playhead. Paint events
// of its picture are counted over ticks the test makes by seeking, under Xvfb.
#include "CanvasWidgetFixture.h"

#include "editor/canvas/CanvasGlView.h"
#include "editor/canvas/SameShownScene.h"
#include "show/DerivedScenes.h"
#include "show/PlaybackNotifier.h"

#include <QCoreApplication>
#include <QWindow>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class CanvasRest : public CanvasWidgetFixture {
protected:
    CanvasRest() {
        // A still layer, one shown through a clip (made again at every tick) and one that fades in
        // from 2 s to 3 s.
        const QuadMappingPtr clipped = colourLayer("clip")->copyWith(
            {.clips = std::vector<ClipPtr>{Clip::make({.id = "c", .length = 10s, .paint = ColorPaint::make(0xFFFF0000)})}});
        const QuadMappingPtr fading =
            colourLayer("fade")->withKeyframe(AnimProp::opacity(), 2s, 0.0)->withKeyframe(AnimProp::opacity(), 3s, 1.0);
        loadOn(QSizeF(1920, 1080), {colourLayer("still"), clipped, fading});
        showCanvas();
        QWidget* picture = canvas->findChild<CanvasGlView*>();
        (picture ? picture : canvas)->installEventFilter(&counter);
        // The window's exposure, late on a busy machine, paints it: counted ticks start after it.
        EXPECT_TRUE(runUntil([&] { return host.windowHandle() && host.windowHandle()->isExposed(); }));
        drainEvents();
    }

    // Paints caused by the ticks after `from`, each seeking 16 ms on as the playhead's do.
    int paintsOver(std::chrono::milliseconds from, int ticks) {
        container.notifier(playbackProvider).seek(from);
        drainEvents();
        const int before = counter.paints;
        for (int tick = 1; tick <= ticks; ++tick) {
            container.notifier(playbackProvider).seek(from + 16ms * tick);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        drainEvents();
        return counter.paints - before;
    }

    PaintCounter counter;
};

}  // namespace

TEST_F(CanvasRest, TicksThatChangeNothingShownPaintNothing) {
    container.notifier(playbackProvider).play();
    EXPECT_EQ(paintsOver(500ms, 30), 0) << "before the fade every layer is still";
    EXPECT_GT(paintsOver(2000ms, 30), 0) << "the fade moves";
    EXPECT_EQ(paintsOver(3500ms, 30), 0) << "after the fade";
    container.notifier(playbackProvider).pause();
}

// Value comparison of resolved scenes: the same values in other records are the same picture.
TEST_F(CanvasRest, ResolvedScenesCompareByValue) {
    const ScenePtr scene = container.read(sceneProvider);
    struct Case {
        const char* what;
        Duration a;
        Duration b;
        bool same;
    };
    const Case cases[] = {
        {"the same moment", 500ms, 500ms, true},
        {"two moments where nothing moves", 500ms, 1500ms, true},
        {"two moments of the fade", 2200ms, 2600ms, false},
        {"before and after the fade", 1000ms, 3500ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sameShownScene(scene->resolveAt(c.a), scene->resolveAt(c.b)), c.same);
    }
    EXPECT_FALSE(sameShownScene(scene, scene->updateMapping(scene->mappings[0]->copyWith({.opacity = 0.5}))));
    EXPECT_FALSE(sameShownScene(scene, scene->copyWith({.transition = 0ms})));
}
