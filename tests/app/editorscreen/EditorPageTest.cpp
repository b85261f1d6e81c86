// The editor page with its real canvas, timeline and panels, under Xvfb.
#include "EditorScreenSupport.h"

#include "show/PlaybackNotifier.h"
#include "show/PropertiesRequest.h"
#include "show/TimelineExpanded.h"
#include "show/ViewSettingsNotifier.h"
#include "show/CanvasToolNotifier.h"
#include "editor/canvas/MappingCanvas.h"
#include "editor/canvas/Ruler.h"
#include "editor/screen/ProjectButton.h"
#include "editor/panels/OutputControls.h"
#include "editor/screen/CanvasArea.h"
#include "editor/screen/CanvasBody.h"
#include "editor/screen/EditorScreen.h"
#include "editor/screen/NarrowLayout.h"
#include "editor/screen/PanelResizer.h"
#include "editor/screen/PanelState.h"
#include "editor/screen/SidePanel.h"
#include "widgets/SnackBar.h"
#include "editor/screen/ToggleIcon.h"
#include "editor/screen/WideLayout.h"
#include "editor/timeline/TimelinePanel.h"
#include "home/OpenProject.h"
#include "live/LiveScreen.h"

#include "LogCapture.h"

#include <QLabel>
#include <QLineEdit>

namespace brivon::testing {
namespace {

class EditorPageTest : public EditorScreenFixture {
protected:
    EditorScreen* showEditor(QSize window) {
        host.resize(window);
        showHost();
        page = new EditorScreen(container);
        navigator().push(page);
        drainEvents();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host, int(hangBound.count())));
        drainEvents();
        return page;
    }
    void resizeTo(QSize window) {
        host.resize(window);
        drainEvents();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page;
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        drainEvents();
    }
    QPointF corner0(const QString& id) { return layer(id)->shape->points()[0]; }

    EditorScreen* page = nullptr;
};

TEST_F(EditorPageTest, WindowClassesPickTheLayoutAndWhereThePanelButtonsSit) {
    showEditor({1000, 700});
    ASSERT_NE(page->wideLayout(), nullptr);
    EXPECT_NE(page->layersButton(), nullptr);
    EXPECT_TRUE(page->wideLayout()->layersColumn()->isVisible());
    EXPECT_EQ(page->wideLayout()->layersColumn()->width(), 260);
    EXPECT_EQ(page->wideLayout()->propertiesColumn()->width(), 280);
    EXPECT_EQ(page->wideLayout()->timeline()->height(), 220);

    resizeTo({899, 700});
    ASSERT_NE(page->narrowLayout(), nullptr);
    EXPECT_EQ(page->wideLayout(), nullptr);
    EXPECT_NE(page->layersButton(), nullptr) << "a narrow page keeps the panel buttons in its actions";
    EXPECT_EQ(page->narrowLayout()->layersButton(), nullptr);

    resizeTo({1200, 590});
    ASSERT_NE(page->narrowLayout(), nullptr);
    EXPECT_TRUE(page->mode()->phone);
    EXPECT_EQ(page->layersButton(), nullptr);
    ASSERT_NE(page->narrowLayout()->layersButton(), nullptr) << "on a phone the output bar carries them";
    EXPECT_EQ(page->narrowLayout()->propertiesButton()->toolTip(), "Properties");
    EXPECT_EQ(page->narrowLayout()->timeline()->height(), 200);
    container.notifier(timelineExpandedProvider).toggle();
    drainEvents();
    EXPECT_EQ(page->narrowLayout()->timeline()->height(), 48);
    container.notifier(timelineExpandedProvider).toggle();

    // Columns hidden in the wide layout stay hidden after a narrow spell.
    resizeTo({1000, 700});
    container.notifier(panelStateProvider).toggleLayers();
    container.notifier(panelStateProvider).toggleProperties();
    resizeTo({899, 700});
    resizeTo({1000, 700});
    WideLayout* wide = page->wideLayout();
    ASSERT_NE(wide, nullptr);
    EXPECT_FALSE(wide->layersColumn()->isVisible());
    EXPECT_FALSE(wide->propertiesColumn()->isVisible());
    EXPECT_TRUE(wide->timelineHandle()->isVisible());
    EXPECT_EQ(wide->canvasArea()->width(), 1000);
}

TEST_F(EditorPageTest, PropertiesRequestsShowTheColumnOrTheSheet) {
    showEditor({1000, 700});
    container.notifier(panelStateProvider).toggleProperties();
    container.notifier(propertiesRequestProvider).request();
    drainEvents();
    EXPECT_TRUE(container.read(panelStateProvider).properties);
    EXPECT_TRUE(page->wideLayout()->propertiesColumn()->isVisible());

    resizeTo({899, 700});
    int sheets = 0;
    for (int i = 0; i < 2; ++i) {
        QString name;
        int height = 0;
        onNextPopup([&](QWidget* open) {
            name = open->objectName();
            height = open->height();
            qobject_cast<QDialog*>(open)->reject();
        });
        container.notifier(propertiesRequestProvider).request();
        ASSERT_TRUE(runUntil([&] { return !name.isEmpty(); }));
        EXPECT_EQ(name, "propertiesSheet");
        EXPECT_NEAR(height, 0.6 * 700, 2);
        ++sheets;
        drainEvents();
    }
    EXPECT_EQ(sheets, 2);
}

TEST_F(EditorPageTest, TheToolbarFollowsCompactAndFullWidths) {
    showEditor({1400, 900});
    CanvasToolbar* toolbar = page->canvasArea()->toolbar();
    EXPECT_TRUE(toolbar->toggles().empty());
    resizeTo({1600, 900});
    toolbar = page->canvasArea()->toolbar();
    ASSERT_EQ(toolbar->toggles().size(), 3u);
    EXPECT_EQ(toolbar->toggles()[0]->toolTip(), "Rulers");
    EXPECT_EQ(page->liveButton()->toolTip(), "Live mode (Ctrl+L)");
    ASSERT_TRUE(page->liveButton()->isEnabled());
    page->liveButton()->click();
    drainEvents();
    EXPECT_NE(qobject_cast<LiveScreen*>(navigator().top()), nullptr) << "the live screen over the editor";
    navigator().pop();
    drainEvents();
    EXPECT_EQ(navigator().top(), page);

    resizeTo({1200, 590});
    toolbar = page->canvasArea()->toolbar();
    EXPECT_NE(toolbar->projectorsButton(), nullptr) << "beside the reference button on a phone";
    EXPECT_GT(toolbar->projectButton()->width(), toolbar->referenceButton()->width());
}

TEST_F(EditorPageTest, RulersTakeTheirBandOfTheBody) {
    showEditor({1600, 1000});
    CanvasBody* body = page->canvasArea()->body();
    body->setFixedSize(1000 + CanvasBody::insetLeft + CanvasBody::insetRight, 600 + CanvasBody::insetBottom);
    drainEvents();
    EXPECT_EQ(body->canvasRect().size(), QSize(978, 578));
    const CanvasGeometry geometry = body->canvas()->geometry();
    EXPECT_DOUBLE_EQ(geometry.canvasSize().width(), 978);
    EXPECT_DOUBLE_EQ(geometry.canvasSize().height(), 550.125);
    EXPECT_DOUBLE_EQ(geometry.canvasOrigin().y(), 13.9375);
    container.notifier(viewSettingsProvider).toggleRulers();
    drainEvents();
    EXPECT_EQ(body->canvasRect().size(), QSize(1000, 600));
    EXPECT_FALSE(body->topRuler()->isVisible());
}

TEST_F(EditorPageTest, TheKeyTableActsUnlessATextFieldTakesTheKey) {
    opened();
    loadLayers({colourLayer("a")});
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    showEditor({1000, 700});
    const QPointF start = corner0("a");

    key(Qt::Key_Right);
    EXPECT_NEAR(corner0("a").x() - start.x(), 1.0 / 1920, 1e-9);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(corner0("a").x() - start.x(), 11.0 / 1920, 1e-9);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(corner0("a").x() - start.x(), 11.0 / 1920, 1e-9) << "exact modifiers only";
    // The nudges of one quick run are one undo step.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NEAR(corner0("a").x(), start.x(), 1e-9);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(corner0("a").x() - start.x(), 11.0 / 1920, 1e-9);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NEAR(corner0("a").x() - start.x(), 11.0 / 1920, 1e-9);

    key(Qt::Key_H);
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::hand);
    key(Qt::Key_H, Qt::ShiftModifier);
    key(Qt::Key_Escape);
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);
    const bool playing = container.read(playbackProvider).playing;
    key(Qt::Key_Space);
    EXPECT_NE(container.read(playbackProvider).playing, playing);
    key(Qt::Key_Space);

    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(runUntil([&] { return page->snackBar()->isVisible() && page->snackBar()->text() == "Project saved"; }));

    // A focused text field keeps letters, Space and the editing keys.
    auto* field = new QLineEdit(page);
    field->show();
    field->setFocus();
    drainEvents();
    const ScenePtr before = scene();
    for (int k : {int(Qt::Key_Space), int(Qt::Key_P), int(Qt::Key_Left), int(Qt::Key_Backspace), int(Qt::Key_Delete)})
        key(k);
    EXPECT_EQ(field->text(), "");  // space then p typed, then removed again by Backspace and Left/Delete
    EXPECT_EQ(scene(), before);
    EXPECT_EQ(container.read(playbackProvider).playing, playing);
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);
    field->clear();
    key(Qt::Key_Space);
    EXPECT_EQ(field->text(), " ");
}

TEST_F(EditorPageTest, OpeningTheEditorPaintsOnNoEmptyPicture) {
    opened();
    loadLayers({colourLayer("a")});
    LogCapture log;
    showEditor({1600, 1000});
    resizeTo({1280, 800});
    resizeTo({899, 700});
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains("QPainter::begin")) << line.toStdString();
}

TEST_F(EditorPageTest, OpeningAProjectWaitsForTheEditorThenSavesAndClosesIt) {
    host.resize(1000, 700);
    showHost();
    const ProjectPtr show = await(store().create("Show"));
    QFuture<void> open = openProject(home, container, show->id);
    ASSERT_TRUE(runUntil([&] { return navigator().top() != home; }));
    auto* editor = qobject_cast<EditorScreen*>(navigator().top());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(runUntil([&] { return editor->title() == "Show"; }));
    controller().addBlank();
    EXPECT_FALSE(open.isFinished());

    editor->canvasArea()->toolbar()->backButton()->click();
    await(open);
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
    EXPECT_EQ(onDisk(show->id)->scene->mappings.size(), 1u) << "flushed before closing";
    EXPECT_EQ(navigator().top(), home);
}

TEST_F(EditorPageTest, AFailedSaveWhenLeavingAsksToRetry) {
    host.resize(1000, 700);
    showHost();
    const ProjectPtr show = await(store().create("Show"));
    QFuture<void> open = openProject(home, container, show->id);
    ASSERT_TRUE(runUntil([&] { return navigator().top() != home; }));
    controller().addBlank();
    blockProjectFolder(show->id);
    QStringList asked;
    // Retry once (still failing), then give up.
    onNextPopup([&](QWidget* first) {
        asked << first->objectName();
        onNextPopup([&](QWidget* second) {
            asked << second->objectName();
            QMetaObject::invokeMethod(second, "reject");
        });
        QMetaObject::invokeMethod(first, "accept");
    });
    navigator().pop();
    await(open);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
}

}  // namespace
}  // namespace brivon::testing
