// The editor page with its real canvas, timeline and panels, under Xvfb.
#include "EditorScreenSupport.h"

#include "show/PlaybackNotifier.h"
#include "show/PropertiesRequest.h"
#include "show/TimelineExpanded.h"
#include "show/ViewSettingsNotifier.h"
#include "show/CanvasToolNotifier.h"
#include "editor/canvas/MappingCanvas.h"
#include "editor/canvas/Ruler.h"
#include "editor/canvas/TransformBar.h"
#include "editor/screen/ProjectButton.h"
#include "widgets/ElidedLabel.h"
#include "editor/panels/BlackoutButton.h"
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
#include "editor/timeline/TimelineLane.h"
#include "editor/timeline/TimelinePanel.h"
#include "home/OpenProject.h"
#include "live/LiveScreen.h"

#include "LogCapture.h"
#include "ShownWhole.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <optional>

namespace brivon::testing {
namespace {

// Drives one editor page inside the fixture's host window. Tests call showEditor first, then
// resize, press keys or change the container, and drain events before they look at the result.
// Layouts are swapped as the window changes class, so widgets are fetched from the page again
// after a resize.
class EditorPageTest : public EditorScreenFixture {
protected:
    // The host gets its size before it is shown, so the page is built for that layout at once.
    // Activation is waited for because keyboard focus depends on an active window. Each call
    // pushes a new page and points `page` at it.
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
    // Sends the key where a user's would go, to the focused widget, and to the page when nothing
    // has focus. Events are drained before returning, so callers can check the effect straight
    // away.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page;
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        drainEvents();
    }
    // Canvas positions here are fractions of the canvas, not pixels: one arrow press moves x by
    // 1/1920.
    QPointF corner0(const QString& id) { return layer(id)->shape->points()[0]; }
    // Presses Ctrl+S and waits for "Project saved" to be put on show. The notice stays one second,
    // less than one pass of a busy machine's event loop may take, so it is caught as it is shown.
    bool savesWithCtrlS() {
        bool saved = false;
        // Connected before the key press so that a notice shown at once still counts. The lambda
        // writes to a local variable by reference, so the connection has to be cut before this
        // method returns.
        const QMetaObject::Connection seen = QObject::connect(page->snackBar(), &SnackBar::shown, page, [&](const QString& text) {
            if (text == "Project saved") saved = true;
        });
        key(Qt::Key_S, Qt::ControlModifier);
        const bool done = runUntil([&] { return saved; });
        QObject::disconnect(seen);
        return done;
    }

    // Null until showEditor runs; tests that open the editor through openProject leave it so and
    // find the page at the top of the navigator.
    EditorScreen* page = nullptr;
};

// Walks one page through the wide, narrow and phone layouts by resizing. The layout that does not
// apply is null, which is how each step tells which one is up.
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

    // Wider than the first window and still narrow, because the low height makes it a phone: here
    // the panel buttons move from the page's actions to the narrow layout.
    resizeTo({1200, 590});
    ASSERT_NE(page->narrowLayout(), nullptr);
    EXPECT_TRUE(page->mode()->phone);
    EXPECT_EQ(page->layersButton(), nullptr);
    ASSERT_NE(page->narrowLayout()->layersButton(), nullptr) << "on a phone the output bar carries them";
    EXPECT_EQ(page->narrowLayout()->propertiesButton()->toolTip(), "Properties");
    EXPECT_EQ(page->narrowLayout()->timeline()->height(), 200);
    // Folding the timeline takes it from 200 to 48 pixels. It is toggled back afterwards so the
    // later steps start from the expanded state.
    container.notifier(timelineExpandedProvider).toggle();
    drainEvents();
    EXPECT_EQ(page->narrowLayout()->timeline()->height(), 48);
    container.notifier(timelineExpandedProvider).toggle();

    // Columns hidden in the wide layout stay hidden after a narrow spell.
    resizeTo({1000, 700});
    // Both columns are hidden while wide, then the page goes narrow and back. The new wide layout
    // has to take their state from the container, since the old one is gone.
    container.notifier(panelStateProvider).toggleLayers();
    container.notifier(panelStateProvider).toggleProperties();
    resizeTo({899, 700});
    resizeTo({1000, 700});
    WideLayout* wide = page->wideLayout();
    ASSERT_NE(wide, nullptr);
    EXPECT_FALSE(wide->layersColumn()->isVisible());
    EXPECT_FALSE(wide->propertiesColumn()->isVisible());
    EXPECT_TRUE(wide->timelineHandle()->isVisible());
    // With the 260 and 280 pixel columns gone, the canvas area gets the full 1000 pixels of the
    // window.
    EXPECT_EQ(wide->canvasArea()->width(), 1000);
}

TEST_F(EditorPageTest, PropertiesRequestsShowTheColumnOrTheSheet) {
    showEditor({1000, 700});
    // Hides the column first, so that the request has something to bring back; it must change the
    // stored panel state as well as what is visible.
    container.notifier(panelStateProvider).toggleProperties();
    container.notifier(propertiesRequestProvider).request();
    drainEvents();
    EXPECT_TRUE(container.read(panelStateProvider).properties);
    EXPECT_TRUE(page->wideLayout()->propertiesColumn()->isVisible());

    resizeTo({899, 700});
    int sheets = 0;
    // Runs twice to show that closing the sheet leaves the page ready to open another one for the
    // next request.
    for (int i = 0; i < 2; ++i) {
        QString name;
        int height = 0;
        // Registered before the request, and again in each round, so the sheet is caught when it
        // opens. Its name and height are copied before reject() closes it, and the non-empty name
        // then ends the wait below.
        onNextPopup([&](QWidget* open) {
            name = open->objectName();
            height = open->height();
            qobject_cast<QDialog*>(open)->reject();
        });
        container.notifier(propertiesRequestProvider).request();
        ASSERT_TRUE(runUntil([&] { return !name.isEmpty(); }));
        EXPECT_EQ(name, "propertiesSheet");
        // 0.6 of the 700 pixel window is 420, so 418 to 422 passes, which leaves room for
        // rounding.
        EXPECT_NEAR(height, 0.6 * 700, 2);
        ++sheets;
        drainEvents();
    }
    EXPECT_EQ(sheets, 2);
}

TEST_F(EditorPageTest, TheToolbarFollowsCompactAndFullWidths) {
    showEditor({1400, 900});
    // At 1400 wide the toolbar is compact and offers no toggles; at 1600 it has three. It is
    // fetched again after each resize instead of keeping this pointer.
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
    // The live screen is a page over the editor, so popping it must bring back the very same
    // editor object, not a rebuilt one.
    navigator().pop();
    drainEvents();
    EXPECT_EQ(navigator().top(), page);

    resizeTo({1200, 590});
    toolbar = page->canvasArea()->toolbar();
    EXPECT_NE(toolbar->projectorsButton(), nullptr) << "beside the reference button on a phone";
    EXPECT_GT(toolbar->projectButton()->width(), toolbar->referenceButton()->width());
}

TEST_F(EditorPageTest, AProjectTitleThatFitsItsRoomIsShownWhole) {
    opened("First show");
    // Wide enough for the strip whole: narrower, the title gives way first (editor_layout_ux_tests).
    showEditor({1920, 1080});
    ElidedLabel* title = page->canvasArea()->toolbar()->projectButton()->titleLabel();
    EXPECT_EQ(title->text(), "First show");
    // The label's inner width is compared with the measured text, because equal text alone would
    // not show that the last letters have room.
    EXPECT_GE(title->contentsRect().width(), title->fontMetrics().horizontalAdvance("First show"));

    const QString longer = "The winter festival facade, second night";
    // Renames the open project while the page is up, so the title also has to follow the change.
    // The longer name hits the width limit exactly and ends in an ellipsis, the character 0x2026.
    current().setName(longer);
    drainEvents();
    title = page->canvasArea()->toolbar()->projectButton()->titleLabel();
    EXPECT_EQ(title->width(), ProjectButton::maxTitleWidth);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
}

TEST_F(EditorPageTest, TheToolbarsHoldTheirButtonsWholeInEveryLanguage) {
    opened("Brivon");
    loadLayers({colourLayer("a")});
    // The transform bar is checked for the selected layer, so without this selection the
    // visibility assertion further down would fail.
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    for (const char* code : {"en", "es", "it", "pt"}) {
        // The container and the host's widgets get their language separately, and both are set
        // before the page is built, so its texts start out in that language.
        useLanguage(code);
        LocalizationScope::install(host, lookupAppLocalizations(code));
        showEditor({1920, 1080});
        for (const QSize window : {QSize(1280, 800), QSize(1600, 1000), QSize(1920, 1080)}) {
            resizeTo(window);
            // Names the failing combination in the messages, for example "pt 1280".
            const std::string where = code + std::string(" ") + std::to_string(window.width());
            const CanvasToolbar* toolbar = page->canvasArea()->toolbar();
            EXPECT_EQ(hiddenParts(*toolbar), QStringList()) << where;
            EXPECT_EQ(cutTexts(*toolbar), QStringList()) << where;
            EXPECT_EQ(toolbar->toggles().size(), window.width() >= 1600 ? 3u : 0u) << where;
            // The live button drops its label only where the compact row is short.
            EXPECT_EQ(page->liveButton()->toolButtonStyle() == Qt::ToolButtonTextBesideIcon, window.width() >= 1600) << where;

            // The transform bar of the selected layer, over the canvas.
            const TransformBar* transform = page->canvasArea()->body()->canvas()->transformBar();
            ASSERT_TRUE(transform->isVisible()) << where;
            EXPECT_EQ(hiddenParts(*transform), QStringList()) << where;
            EXPECT_EQ(cutTexts(*transform), QStringList()) << where;
            // geometry() is in the parent's coordinates, so it is held against the parent's own
            // rect; a bar reaching past the canvas edge fails here even if its buttons are whole.
            EXPECT_TRUE(transform->parentWidget()->rect().contains(transform->geometry())) << where;

            TimelineToolbar* bar = page->wideLayout()->timeline()->toolbar();
            const auto* blackout = bar->findChild<BlackoutButton*>();
            ASSERT_NE(blackout, nullptr);
            EXPECT_EQ(hiddenParts(*bar), QStringList()) << where;
            // A layout short of room would squeeze the button below its maximum height, so
            // equality shows that the timeline bar leaves it enough.
            EXPECT_EQ(blackout->height(), blackout->maximumHeight()) << "the height it is given";
        }
        // Takes this language's page off again, so the next one is built over the home page and
        // not on top of an editor in the previous language.
        navigator().pop();
        drainEvents();
    }
}

TEST_F(EditorPageTest, RulersTakeTheirBandOfTheBody) {
    showEditor({1600, 1000});
    CanvasBody* body = page->canvasArea()->body();
    // Adds the body's insets to 1000 × 600, so exactly that much is left for the canvas and its
    // rulers. With the rulers on, 22 pixels go from each direction, giving 978 × 578.
    body->setFixedSize(1000 + CanvasBody::insetLeft + CanvasBody::insetRight, 600 + CanvasBody::insetBottom);
    drainEvents();
    EXPECT_EQ(body->canvasRect().size(), QSize(978, 578));
    const CanvasGeometry geometry = body->canvas()->geometry();
    EXPECT_DOUBLE_EQ(geometry.canvasSize().width(), 978);
    // The canvas keeps 16:9 inside the area: 978 × 9 / 16 = 550.125. The remaining 27.875 pixels
    // of height are split evenly, which puts the top at 13.9375.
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
    // The positions below are all measured from this point, so the steps add up: Right gives
    // 1/1920, Shift+Right ten more for 11/1920, and Ctrl+Right must add nothing.
    const QPointF start = corner0("a");

    key(Qt::Key_Right);
    EXPECT_NEAR(corner0("a").x() - start.x(), 1.0 / 1920, 1e-9);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(corner0("a").x() - start.x(), 11.0 / 1920, 1e-9);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(corner0("a").x() - start.x(), 11.0 / 1920, 1e-9) << "exact modifiers only";
    // The nudges of one quick run are one undo step.
    key(Qt::Key_Z, Qt::ControlModifier);
    // A single Ctrl+Z takes back the whole 11/1920. Both redo shortcuts, Ctrl+Shift+Z and Ctrl+Y,
    // must then restore all of it again.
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
    // Space is checked against the state found here, then pressed again to return to it; the text
    // field part below relies on playback being back at this value.
    const bool playing = container.read(playbackProvider).playing;
    key(Qt::Key_Space);
    EXPECT_NE(container.read(playbackProvider).playing, playing);
    key(Qt::Key_Space);

    EXPECT_TRUE(savesWithCtrlS());

    // A focused text field keeps letters, Space and the editing keys.
    auto* field = new QLineEdit(page);
    // A child created after its parent is on screen stays hidden until it is shown, and a hidden
    // field could not receive the focus.
    field->show();
    field->setFocus();
    drainEvents();
    // A Left that slipped past the field would nudge the selected layer, so the scene is kept for
    // comparison.
    const ScenePtr before = scene();
    // The order makes each key count: Space and P give " p", Left puts the caret between them,
    // Backspace removes the space and Delete the p. Losing one of the last three would leave text
    // behind.
    for (int k : {int(Qt::Key_Space), int(Qt::Key_P), int(Qt::Key_Left), int(Qt::Key_Backspace), int(Qt::Key_Delete)})
        key(k);
    EXPECT_EQ(field->text(), "");  // space then p typed, then removed again by Backspace and Left/Delete
    EXPECT_EQ(scene(), before);
    EXPECT_EQ(container.read(playbackProvider).playing, playing);
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);
    // An empty field would also result if no key had arrived at all, so a lone Space is typed to
    // show that the field really receives them.
    field->clear();
    key(Qt::Key_Space);
    EXPECT_EQ(field->text(), " ");
}

// Without a window manager nothing activates the page's window again after a window over it
// closes; the page does, and its keys act at once.
TEST_F(EditorPageTest, KeysActAgainOnceADialogASheetOrTheLiveScreenCloses) {
    opened();
    // The rejection is queued so that the dialog closes from its own event loop, after this
    // callback has returned.
    const auto cancelDialog = [](QWidget* open) { QMetaObject::invokeMethod(open, "reject", Qt::QueuedConnection); };
    const auto escape = [](QWidget* open) { QTest::keyClick(open, Qt::Key_Escape); };
    struct Case {
        const char* what;
        QSize window;
        std::function<void()> openAndClose;
    };
    // Each case covers one kind of window or page that takes the focus, in a size where it can
    // open. An ASSERT inside these lambdas leaves only the lambda, not the test; the checks after
    // openAndClose still run.
    const std::vector<Case> cases{
        {"the export file dialog", {1000, 700}, [&] {
             // Set up before the key press, since the dialog may hold up the call that opens it
             // until it is closed.
             onNextPopup(cancelDialog);
             key(Qt::Key_E, Qt::ControlModifier);
         }},
        {"the layers sheet", {899, 700}, [&] {
             onNextPopup(escape);
             page->openLayers();
         }},
        {"the live screen", {1000, 700}, [&] {
             key(Qt::Key_L, Qt::ControlModifier);
             // The live screen is a navigator page, not a popup, so it is awaited at the top of
             // the stack before Escape is sent to it.
             ASSERT_TRUE(runUntil([&] { return qobject_cast<LiveScreen*>(navigator().top()) != nullptr; }));
             QTest::keyClick(navigator().top(), Qt::Key_Escape);
             ASSERT_TRUE(runUntil([&] { return navigator().top() == page; }));
         }},
    };
    showEditor({1000, 700});
    // Kept outside the wait so that the check after closing compares the focus with the same
    // canvas that had it before opening.
    MappingCanvas* canvas = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resizeTo(c.window);
        // The window's keys need it active; with X the activation arrives when the server says so,
        // and a busy server may still be resizing (a new layout brings a new canvas): asked again
        // whenever the canvas, the window's activity or the focus changes without both holding.
        struct Seen {
            QWidget* canvas = nullptr;
            bool active = false;
            QWidget* focus = nullptr;
            bool operator==(const Seen&) const = default;
        };
        // Empty at first, so the first pass that is not ready always asks.
        std::optional<Seen> asked;
        ASSERT_TRUE(runUntil([&] {
            canvas = page->canvasArea()->body()->canvas();
            const Seen now{canvas, host.isActiveWindow(), QApplication::focusWidget()};
            const bool ready = now.active && now.focus == canvas;
            if (!ready && asked != now) {
                host.activateWindow();
                canvas->setFocus();
                // Stores the state after the request, not `now`: setFocus can change the focus at
                // once, and comparing with the older state would take that for news and ask again
                // on the next pass.
                asked = Seen{canvas, host.isActiveWindow(), QApplication::focusWidget()};
            }
            return ready;
        })) << "before opening";
        c.openAndClose();
        // Nothing is requested here: window activity and canvas focus have to come back by
        // themselves, and only then does Ctrl+S show that the keys work.
        ASSERT_TRUE(runUntil([&] { return host.isActiveWindow() && QApplication::focusWidget() == canvas; }))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        EXPECT_TRUE(savesWithCtrlS());
    }
}

// Six rows at the default height overflow the timeline of the whole page: its vertical scroll bar
// shows beside the lanes, drawn on a track, and brings the last row into view.
TEST_F(EditorPageTest, TheTimelineShowsThatItsRowsScroll) {
    opened();
    std::vector<QuadMappingPtr> six;
    for (int i = 0; i < 6; ++i) six.push_back(colourLayer(QStringLiteral("l%1").arg(i)));
    loadLayers(six);
    showEditor({1280, 800});
    for (const QSize window : {QSize(1280, 800), QSize(1600, 1000), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        resizeTo(window);
        ASSERT_NE(page->wideLayout(), nullptr);
        TimelinePanel* timeline = page->wideLayout()->timeline();
        ASSERT_EQ(timeline->rowIds().size(), 6u);
        QScrollBar* bar = timeline->lanesBar();
        // The bar's visibility is waited for, because a single drain after the resize need not
        // finish the layout.
        ASSERT_TRUE(runUntil([&] { return bar->isVisible(); }));
        EXPECT_GT(bar->maximum(), 0);
        TimelineLane* last = timeline->lane(timeline->rowIds().back());
        ASSERT_NE(last, nullptr);
        // The lane and the bar have different parents, so both are mapped into the host's
        // coordinates before they are compared.
        const QRect lanes(last->mapTo(&host, QPoint(0, 0)), last->size());
        const QRect track(bar->mapTo(&host, QPoint(0, 0)), bar->size());
        EXPECT_LE(track.left() - lanes.right(), 8) << "beside the lanes, not at the far end of the pane";
        EXPECT_TRUE(host.rect().contains(track));
        // Below the handle: the track, against the empty lane beside it.
        const QImage picture = host.grab().toImage();
        // Taken while the bar stands at 0, with its handle at the top, so two pixels above the
        // bottom there is bare track. Four pixels left of it lies the lane side, which must have
        // another colour.
        EXPECT_NE(picture.pixel(track.center().x(), track.bottom() - 2), picture.pixel(track.left() - 4, track.bottom() - 2))
            << "a track of its own colour";
        bar->setValue(bar->maximum());
        drainEvents();
        // The mapped point is one past the lane's last pixel row, while bottom() is the track's
        // last row itself; a lane ending level with the track therefore gives bottom() + 1.
        EXPECT_LE(last->mapTo(&host, QPoint(0, last->height())).y(), track.bottom() + 1) << "the last row comes into view";
        // Pictures are saved only when the variable names a folder, and they show the rows
        // scrolled to the end.
        if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !folder.isEmpty())
            host.grab().save(QStringLiteral("%1/timeline-rows-%2.png").arg(folder).arg(window.width()));
        // Back to the top for the next window size, whose pixel check needs the handle away from
        // the bottom.
        bar->setValue(0);
    }
}

TEST_F(EditorPageTest, OpeningTheEditorPaintsOnNoEmptyPicture) {
    opened();
    loadLayers({colourLayer("a")});
    // Starts listening before the page exists, so warnings from its first paint are caught too. Qt
    // reports a painter that cannot start on its device with a "QPainter::begin" line; the sizes
    // take in both the wide and the narrow layout.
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
    // The future spans the whole visit: it is still pending while the editor is up and finishes
    // once the project has been saved and closed.
    QFuture<void> open = openProject(home, container, show->id);
    ASSERT_TRUE(runUntil([&] { return navigator().top() != home; }));
    auto* editor = qobject_cast<EditorScreen*>(navigator().top());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(runUntil([&] { return editor->title() == "Show"; }));
    // Makes one unsaved change, so the single layer read from disk at the end can only have got
    // there by the save on leaving.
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
    // Done after the edit, so there is a change left to save and no folder to write it to.
    blockProjectFolder(show->id);
    QStringList asked;
    // Retry once (still failing), then give up.
    onNextPopup([&](QWidget* first) {
        asked << first->objectName();
        // The second handler is registered before the first dialog is accepted, because accepting
        // retries the save and the next question can appear straight away.
        onNextPopup([&](QWidget* second) {
            asked << second->objectName();
            QMetaObject::invokeMethod(second, "reject");
        });
        QMetaObject::invokeMethod(first, "accept");
    });
    navigator().pop();
    await(open);
    EXPECT_EQ(asked.size(), 2);
    // Giving up still closes the project: a save that cannot succeed does not keep the user in the
    // editor.
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
}

}  // namespace
}  // namespace brivon::testing
