// A select-tool tap held back for a double tap runs with the select tool, also when another tool
// is chosen before the double-tap time has passed.
#include "CanvasWidgetFixture.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "show/DraftNotifier.h"
#include "editor/canvas/GestureRecognizer.h"

#include <QStringList>

using namespace brivon;
using namespace brivon::testing;

namespace {

class HeldTap : public CanvasWidgetFixture {
protected:
    HeldTap() {
        loadOn(QSizeF(1920, 1080), {colourLayer("a", "out-1", Shape::quad({{0.1, 0.1}, {0.3, 0.1}, {0.3, 0.3}, {0.1, 0.3}}))});
        showCanvas();
    }
};

}  // namespace

TEST(HeldTapRecognizer, AHeldTapIsToldWhenFlushedAndOnlyOnce) {
    qint64 now = 1000;
    QStringList log;
    GestureRecognizer recognizer([&] { return now; });
    recognizer.setHandlers({.tapUp = [&](const QPointF& at) { log << QStringLiteral("tap %1").arg(at.x()); },
                            .doubleTapDown = [&](const QPointF&) { log << QStringLiteral("double"); }});
    recognizer.setDoubleTapEnabled(true);
    recognizer.pointerDown(0, QPointF(10, 10));
    now += 50;
    recognizer.pointerUp(0, QPointF(10, 10));
    now += 100;
    recognizer.checkTimers();
    EXPECT_TRUE(log.isEmpty()) << "held for a second tap";
    recognizer.flushPendingTap();
    EXPECT_EQ(log, QStringList{"tap 10"});
    now += 300;
    recognizer.checkTimers();
    recognizer.flushPendingTap();
    EXPECT_EQ(log, QStringList{"tap 10"});
    // A second press after a flush starts a new tap, not a double one.
    recognizer.pointerDown(0, QPointF(10, 10));
    recognizer.pointerUp(0, QPointF(10, 10));
    EXPECT_EQ(recognizer.nextDeadline(), now + GestureRecognizer::doubleTapMs);
}

TEST_F(HeldTap, AToolChosenRightAfterASelectTapNeverDropsAShapeThere) {
    for (const CanvasTool tool : {CanvasTool::shape, CanvasTool::pen, CanvasTool::text}) {
        container.notifier(canvasToolProvider).set(CanvasTool::select);
        container.notifier(selectionProvider).select(QStringLiteral("a"));
        drainEvents();
        const std::size_t layers = scene()->mappings.size();
        // No event loop runs between the tap and the key: the tap is still held when the tool
        // changes, whatever the machine's speed.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(0.7, 0.7));
        container.notifier(canvasToolProvider).set(tool);
        drainEvents();
        EXPECT_EQ(scene()->mappings.size(), layers) << static_cast<int>(tool);
        EXPECT_TRUE(container.read(draftProvider)->empty()) << static_cast<int>(tool);
        EXPECT_EQ(selection(), std::nullopt) << "the tap ran as a select tap on nothing";
        EXPECT_EQ(visibleMenu(), nullptr);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget) && widget->isVisible()) {
                ADD_FAILURE() << "a dialog opened: " << widget->metaObject()->className();
                widget->close();
            }
    }
}
