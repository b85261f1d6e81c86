/*
 * Drives a real timeline panel with simulated mouse input and a manually advanced clock, then
 * checks the panel's widgets and the scene they edit. A test usually loads a scene, opens the
 * panel, acts on it through `click`, `dragBy`, `mouseAt` or the controllers, and reads back the
 * scene, selection, playback time or widget geometry. The scene has to be loaded before a layer or
 * track can be found as a lane or header by its id. At the starting zoom one second is 40 px, and
 * most of the pixel positions below follow from that. Popups are answered by a handler registered
 * before the action that opens them.
 */
#include "TimelineTestSupport.h"
#include "../platform/LiveInputHost.h"

#include "editor/panels/LiveInputDialog.h"
#include "editor/panels/OutputQuickControls.h"
#include "platform/HostMessenger.h"

#include "show/TimelineExpanded.h"
#include "widgets/ListRow.h"
#include "editor/timeline/LiveInputLane.h"
#include "editor/timeline/MarkerHandle.h"
#include "editor/timeline/PlayheadCap.h"
#include "editor/timeline/TimelineLane.h"
#include "editor/timeline/TimelineRuler.h"
#include "editor/timeline/TrackHeader.h"
#include "editor/timeline/TimelineTime.h"
#include "widgets/AudioMeter.h"
#include "widgets/ElidedLabel.h"

#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;
using Action = TimelineToolbar::Action;

namespace {

ClipPtr colourClip(const QString& id, Duration start, Duration length) {
    return Clip::make({.id = id, .start = start, .length = length, .paint = ColorPaint::make(0xFFFF0000)});
}

// The track has no `input`, which is what sets it apart from the live input tracks built in the
// tests below. Its id doubles as its name.
AudioTrackPtr fileTrack(const QString& id, std::vector<AudioClipPtr> clips = {}) {
    return AudioTrack::make({.id = id, .name = id, .clips = std::move(clips)});
}

class Timeline : public TimelineFixture {
protected:
    using TimelineFixture::TimelineFixture;

    // Gives null for an action that the current form of the toolbar leaves out, as the compact
    // test relies on, so use it only for actions that form has.
    QToolButton* button(Action action) { return panel->toolbar()->button(action); }
    // Advances the clock in separate 16 ms steps rather than one jump, so whatever listens to it
    // runs once per step: `tick(100)` is 1.6 s.
    void tick(int times) {
        for (int i = 0; i < times; ++i) clock->advance(16ms);
    }
};

// Bases are built in the order they are listed, so LiveInputHost is ready before the Timeline
// constructor receives the messenger override, and it is destroyed after Timeline. Swapping the
// two would break that.
class LiveTimeline : protected LiveInputHost, public Timeline {
protected:
    LiveTimeline() : Timeline({hostMessengerProvider.overrideWithValue(engine.appMessenger())}) {}
};

}  // namespace

// The scene lists layers from back to front while the rows run the other way: a, b become b, a.
// Layer c belongs to another output and gets no row, whereas the audio tracks show whichever
// output is edited.
TEST_F(Timeline, RowsAreTheEditedOutputsLayersFrontFirstThenTheTracks) {
    loadScene({colourLayer("a"), colourLayer("b"), colourLayer("c", "out-2")}, {fileTrack("t1"), fileTrack("t2")});
    open();
    EXPECT_EQ(panel->rowIds(), (std::vector<QString>{"b", "a", "t1", "t2"}));
    EXPECT_EQ(panel->header("b")->nameLabel()->fullText(), "Color");
    EXPECT_DOUBLE_EQ(panel->contentWidth(), 680);
    EXPECT_EQ(panel->lane("a")->width(), 680);

    // A layer moved to another output leaves; a layer brought forward goes up.
    const QString second = controller().addOutput();
    // Row b then stands above c although c came later in the loaded list, so a moved layer arrives
    // in front of those already on that output.
    controller().moveToOutput("b", second);
    EXPECT_EQ(panel->rowIds(), (std::vector<QString>{"b", "c", "t1", "t2"})) << "the new output is the edited one";
    container.notifier(selectedOutputProvider).select(QStringLiteral("out-1"));
    EXPECT_EQ(panel->rowIds(), (std::vector<QString>{"a", "t1", "t2"}));
    // The count of rows made and the lane's pointer are both kept from before playing, so a
    // rebuild would show up even if the ids stayed the same.
    const int made = panel->rowsMade();
    TimelineLane* lane = panel->lane("a");
    playback().play();
    tick(100);
    EXPECT_EQ(panel->rowsMade(), made) << "no row is built again while the clock runs";
    EXPECT_EQ(panel->lane("a"), lane);
    EXPECT_EQ(panel->toolbar()->timeLabel()->text(), "00:01.6");
    // After 100 ticks the time is 1.6 s, so x is 64: the line sits at 63 and the cap at 48, which
    // puts its 16 px offset over the same point.
    const int x = static_cast<int>(std::lround(timelineTime::x(playback().state().time, 40)));
    EXPECT_EQ(panel->playheadLine()->x(), x - 1);
    EXPECT_EQ(panel->cap()->x(), x - 16);
}

// Nothing is selected at first because `loadScene` clears the selection. Buttons that need a clip
// come in two kinds: split stays visible but disabled, while range selection and removal are
// hidden until a clip is selected.
TEST_F(Timeline, ToolbarEnablingFollowsMarkersSelectionAndTheSelectedClip) {
    loadScene({colourLayer("a"), colourLayer("locked")->copyWith({.locked = true}), colourLayer("other", "out-2")});
    const QString group = controller().createGroup({});
    open();
    EXPECT_FALSE(button(Action::previousMarker)->isEnabled());
    EXPECT_FALSE(button(Action::nextMarker)->isEnabled());
    EXPECT_FALSE(button(Action::addClip)->isEnabled());
    EXPECT_FALSE(button(Action::split)->isEnabled());
    EXPECT_TRUE(button(Action::selectRange)->isHidden());
    EXPECT_TRUE(button(Action::removeClip)->isHidden());

    // A locked layer, a folder or a layer of another output takes no clip.
    for (const QString& id : {QStringLiteral("locked"), group, QStringLiteral("other")}) {
        container.notifier(selectionProvider).select(id);
        EXPECT_FALSE(button(Action::addClip)->isEnabled()) << id.toStdString();
        const auto before = scene();
        // `run` is called directly because a click on a disabled button would do nothing anyway.
        // This shows that the action itself refuses such a selection and does not rely on the
        // button's state.
        panel->run(Action::addClip);
        EXPECT_EQ(scene(), before);
    }
    container.notifier(selectionProvider).select(QStringLiteral("a"));
    EXPECT_TRUE(button(Action::addClip)->isEnabled());
    click(button(Action::addClip));
    ASSERT_EQ(layer("a")->clips.size(), 1u);
    // The new clip becomes the selected one, and that is what reveals the two hidden buttons and
    // enables split in the next checks.
    EXPECT_EQ(selectedClip(), layer("a")->clips.front()->id);
    EXPECT_FALSE(button(Action::selectRange)->isHidden());
    EXPECT_FALSE(button(Action::removeClip)->isHidden());
    EXPECT_TRUE(button(Action::split)->isEnabled());
    EXPECT_EQ(panel->toolbar()->button(Action::addClip)->toolTip(), "Add clip to the selected layer (at the playhead)");

    click(button(Action::addMarker));
    EXPECT_TRUE(button(Action::previousMarker)->isEnabled());
    ASSERT_EQ(panel->markerHandles().size(), 1u);

    // Split at 2 s, then an audio clip selected: split does nothing, remove takes it away.
    playback().seek(2s);
    // The clip was added with the playhead at 0, so at 2 s the playhead stands inside it and the
    // cut leaves two clips.
    click(button(Action::split));
    EXPECT_EQ(layer("a")->clips.size(), 2u);
    editor().addAudioTrack();
    const QString track = scene()->audioTracks.front()->id;
    const QString audio = editor().addAudioClip(track, 3s, "", "library/a.wav", 0s);
    container.notifier(selectedClipProvider).set(audio);
    const auto before = scene();
    click(button(Action::split));
    EXPECT_EQ(scene(), before);
    click(button(Action::removeClip));
    EXPECT_TRUE(scene()->audioTrackById(track)->clips.empty());
}

// In the compact form the missing actions have no button at all, so the checks are for null and
// not for a hidden widget. What they did has to be reachable from the "More actions" menu instead.
TEST_F(Timeline, TheCompactFormGathersActionsAndCollapsingLeavesTheToolbar) {
    loadScene({colourLayer("a")}, {fileTrack("t1")});
    open(true);
    EXPECT_EQ(panel->headerColumn()->width(), 104);
    for (const Action absent : {Action::previousMarker, Action::nextMarker, Action::addClip, Action::zoomIn})
        EXPECT_EQ(button(absent), nullptr);
    EXPECT_NE(button(Action::more), nullptr);
    EXPECT_EQ(panel->toolbar()->lengthLabel(), nullptr);
    EXPECT_EQ(panel->header("t1")->removeButton(), nullptr);

    QMenu* menu = panel->buildMoreMenu();
    QStringList entries;
    // The " (off)" suffix folds each entry's enabled state into its text, so one list comparison
    // covers wording, order and state. Both clip entries are off because no layer or clip is
    // selected.
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text() + (action->isEnabled() ? "" : " (off)");
    EXPECT_EQ(entries, (QStringList{"Add audio track", "Add clip to the selected layer (at the playhead) (off)",
                                    "Split selected clip at the playhead (off)", "Add marker (scene) at the playhead",
                                    "Zoom out", "Zoom in"}));
    delete menu;

    // The button toggles a provider's value and the panel follows it: the first click hides the
    // body but keeps the 48 px toolbar, so the same button can bring the body back.
    click(button(Action::expand));
    EXPECT_FALSE(container.read(timelineExpandedProvider));
    EXPECT_FALSE(panel->body()->isVisible());
    EXPECT_EQ(panel->toolbar()->height(), 48);
    EXPECT_EQ(button(Action::expand)->toolTip(), "Expand timeline");
    click(button(Action::expand));
    EXPECT_TRUE(panel->body()->isVisible());
}

// Trimming the left edge keeps the block's end: 1 s + 5 s and 1.5 s + 4.5 s both give 6 s.
// Trimming the right edge keeps the start. A block 30 px wide has no trim zones here, so even a
// press 3 px from its edge moves it whole.
TEST_F(Timeline, ADragTrimsNearAWideBlocksEndsAndMovesElsewhere) {
    struct Case {
        const char* what;
        Duration length;
        double pressFromLeft;
        Duration start;
        Duration resultLength;
    };
    // Blocks start at 1 s (x 40); every drag goes 20 px (500 ms) to the right.
    const Case cases[] = {
        {"200 wide, 5 px inside the left edge", 5s, 5, 1500ms, 4500ms},
        {"200 wide, 5 px inside the right edge", 5s, 195, 1s, 5500ms},
        {"200 wide, in the middle", 5s, 100, 1500ms, 5s},
        {"30 wide, near its left edge", 750ms, 3, 1500ms, 750ms},
        {"30 wide, near its right edge", 750ms, 27, 1500ms, 750ms},
    };
    // One panel serves all the cases; only the scene is loaded afresh. The clip selection is
    // cleared each time, otherwise the selection left by the previous case would satisfy the check
    // that the drag selects the block. The lane is looked up again after each load.
    for (const Case& c : cases) {
        loadScene({colourLayer("a")->copyWith({.clips = std::vector<ClipPtr>{colourClip("c", 1s, c.length)}})});
        container.notifier(selectedClipProvider).set(std::nullopt);
        if (!panel) open();
        TimelineLane* lane = panel->lane("a");
        // The lane's coordinates start at time 0, so the block's left edge is at 40. For the first
        // case the press lands on 45 and the three moves end at 65.
        dragBy(lane, QPointF(40 + c.pressFromLeft, 20), {6, 6, 8});
        const ClipPtr clip = layer("a")->clips.front();
        EXPECT_EQ(clip->start, c.start) << c.what;
        EXPECT_EQ(clip->length, c.resultLength) << c.what;
        EXPECT_EQ(selectedClip(), "c") << c.what << ": the drag selects the block";
        // The updates of one drag are one undo step.
        controller().undo();
        EXPECT_EQ(layer("a")->clips.front()->start, 1s) << c.what;
    }
}

// The block runs from 1 s to 6 s, that is from x 40 to 240, so a click at 100 hits it and one at
// 400 falls on empty lane. 400 px is 10 s, the start expected of the new clip.
TEST_F(Timeline, TapsOnBlocksAndLanes) {
    loadScene({colourLayer("a")->copyWith({.clips = std::vector<ClipPtr>{colourClip("c", 1s, 5s)}})},
              {fileTrack("t1")});
    open();
    TimelineLane* lane = panel->lane("a");
    click(lane, QPoint(100, 20));
    EXPECT_EQ(selectedClip(), "c");
    // A right click on a block does nothing; a double click on the empty lane adds a clip there.
    const auto before = scene();
    click(lane, QPoint(100, 20), Qt::RightButton);
    EXPECT_EQ(scene(), before);
    QTest::mouseDClick(lane, Qt::LeftButton, Qt::NoModifier, QPoint(400, 20));
    ASSERT_EQ(layer("a")->clips.size(), 2u);
    EXPECT_EQ(layer("a")->clips.back()->start, 10s);
}

TEST_F(Timeline, ASlowKeyframeDragMovesByItsWholeDistanceInOneStep) {
    std::vector<Keyframe> keyframes{{.prop = AnimProp::opacity(), .time = 1s, .value = 1},
                                    {.prop = AnimProp::opacity(), .time = 3s, .value = 0}};
    loadScene({colourLayer("a")->copyWith({.keyframes = keyframes})});
    open();
    // Each zoom step multiplies by 1.5, as the zoom test shows, so six steps from 40 would give
    // about 456. The scale stops at its upper limit of 400.
    for (int i = 0; i < 6; ++i) panel->zoom(true);
    ASSERT_DOUBLE_EQ(panel->pxPerSecond(), 400);
    TimelineLane* lane = panel->lane("a");
    ASSERT_EQ(lane->keyframeTimes(), (std::vector<Duration>{1s, 3s}));
    // Forty steps of one pixel, 2.5 ms each: none moves the keyframes on its own.
    dragBy(lane, lane->diamondRect(1s).center(), std::vector<double>(40, 1.0));
    // They follow in steps longer than the 20 ms within which keyframe times count as one.
    const Duration moved = layer("a")->keyframes.front().time;
    // The pointer travels 40 px, or 100 ms, so the exact target is 1100 ms. As the keyframes move
    // in steps of more than 20 ms, the last step may trail the pointer by up to that much, hence a
    // range and not one value.
    EXPECT_GT(moved, 1080ms);
    EXPECT_LE(moved, 1100ms);
    EXPECT_EQ(lane->keyframeTimes().front(), moved);
    controller().undo();
    EXPECT_EQ(layer("a")->keyframes.front().time, 1s);
    // A single undo empties the history, so the many moves of the drag were recorded as one step
    // and loading the scene recorded none.
    EXPECT_FALSE(history().canUndo);

    // A tap seeks to the keyframe; a right click opens its menu.
    click(lane, lane->diamondRect(3s).center().toPoint());
    EXPECT_EQ(playback().state().time, 3s);
    bool menuOpened = false;
    // The handler is registered before the right click and closes the menu itself with Escape. The
    // flag is checked afterwards, since a menu that never opened would otherwise go unnoticed.
    onNextPopup([&](QWidget* menu) {
        menuOpened = menu->windowTitle() == "Keyframe at 00:03.0";
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    click(lane, lane->diamondRect(3s).center().toPoint(), Qt::RightButton);
    QTest::qWait(50);
    EXPECT_TRUE(menuOpened);
}

// Press and move both seek at once, before the release: 80 px is 2 s and 140 px is 3.5 s. A click
// at 640 px would be 16 s and is held to the 10 s length.
TEST_F(Timeline, ScrubbingStaysWithinTheTimeline) {
    loadScene({colourLayer("a")});
    open();
    TimelineRuler* ruler = panel->ruler();
    mouseAt(ruler, QEvent::MouseButtonPress, QPointF(80, 12));
    EXPECT_EQ(playback().state().time, 2s);
    mouseAt(ruler, QEvent::MouseMove, QPointF(140, 12));
    EXPECT_EQ(playback().state().time, 3500ms);
    mouseAt(ruler, QEvent::MouseButtonRelease, QPointF(140, 12));
    // Beyond the end: the timeline's length.
    click(ruler, QPoint(640, 12));
    EXPECT_EQ(playback().state().time, 10s);
    // The cap dragged far to the left stops at 0; a tap on it does nothing.
    dragBy(panel->cap(), QPointF(16, 12), {-100, -500});
    EXPECT_EQ(playback().state().time, 0s);
    EXPECT_FALSE(playback().state().playing);
}

TEST_F(Timeline, ZoomFollowAndSyncedScrolling) {
    // Twenty layers make the rows taller than the 400 px panel, and the 60 s clip makes the
    // content at least 2400 px wide, so both directions have something to scroll.
    std::vector<QuadMappingPtr> layers;
    for (int i = 0; i < 20; ++i) layers.push_back(colourLayer(QStringLiteral("l%1").arg(i)));
    layers[0] = layers[0]->copyWith({.clips = std::vector<ClipPtr>{colourClip("long", 0s, 60s)}});
    loadScene(layers);
    open();
    click(button(Action::zoomIn));
    EXPECT_DOUBLE_EQ(panel->pxPerSecond(), 60);
    click(button(Action::zoomOut));
    click(button(Action::zoomOut));
    EXPECT_NEAR(panel->pxPerSecond(), 26.67, 0.01);
    click(button(Action::zoomIn));
    EXPECT_DOUBLE_EQ(panel->pxPerSecond(), 40);

    // Paused, the view never moves by itself.
    QScrollBar* bar = panel->horizontalBar();
    playback().seek(40s);
    EXPECT_EQ(bar->value(), 0);
    // Playing past the visible part jumps so that the playhead stands a tenth in.
    playback().play();
    // The jump comes with a clock step and not with `play` itself. The time is then 40.016 s and x
    // about 1600.6; if 680 px were visible, the bar would go to about 1532.6. The tolerance covers
    // rounding to whole pixels.
    tick(1);
    const double x = timelineTime::x(playback().state().time, 40);
    const int visible = panel->horizontalBar()->pageStep();
    EXPECT_NEAR(bar->value(), x - 0.1 * visible, 1.5);
    const int jumped = bar->value();
    tick(5);
    EXPECT_EQ(bar->value(), jumped) << "no jump while the playhead is in view";
    // Now the playhead lies left of the view, so following works backwards as well. A tenth of the
    // view before x 0.64 would be negative, and the bar stops at its minimum of 0.
    playback().seek(0s);
    tick(1);
    EXPECT_EQ(bar->value(), 0);
    playback().pause();

    // Checked in both directions, since either bar can be the one that is moved and the headers
    // must stay level with their lanes.
    panel->headersBar()->setValue(120);
    EXPECT_EQ(panel->lanesBar()->value(), 120);
    panel->lanesBar()->setValue(40);
    EXPECT_EQ(panel->headersBar()->value(), 40);
}

TEST_F(Timeline, HeadersSelectEditAndOfferRemoval) {
    loadScene({colourLayer("a"), colourLayer("b")}, {fileTrack("t1")});
    open();
    click(panel->header("a"));
    EXPECT_EQ(selection(), "a");
    EXPECT_TRUE(panel->header("a")->selected());
    EXPECT_FALSE(panel->header("b")->selected());

    // A right click opens the removal sheet; dismissing it keeps the row.
    QString subtitle;
    // Joins the text of all the sheet's elided labels with "|", so both the sheet's title and the
    // name of the layer it would delete are checked.
    onNextPopup([&](QWidget* sheet) {
        for (ElidedLabel* label : sheet->findChildren<ElidedLabel*>()) subtitle += label->fullText() + "|";
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    click(panel->header("b"), std::nullopt, Qt::RightButton);
    QTest::qWait(100);
    EXPECT_EQ(subtitle, "Delete layer|Color|");
    EXPECT_TRUE(layer("b"));
    // The sheet's first row carries out the removal, so choosing it deletes the track, in contrast
    // to the dismissal with Escape above.
    onNextPopup([](QWidget* sheet) { click(sheet->findChildren<ListRow*>().front()); });
    click(panel->header("t1"), std::nullopt, Qt::RightButton);
    QTest::qWait(100);
    EXPECT_TRUE(scene()->audioTracks.empty());
    EXPECT_EQ(panel->rowIds(), (std::vector<QString>{"b", "a"}));
}

TEST_F(Timeline, TrackHeadersMuteRemoveAndOpenTheirDialog) {
    loadScene({}, {fileTrack("t1"), fileTrack("t2")});
    open();
    TrackHeader* header = panel->header("t1");
    EXPECT_EQ(header->muteButton()->toolTip(), "Mute");
    click(header->muteButton());
    EXPECT_TRUE(scene()->audioTrackById("t1")->muted);
    EXPECT_EQ(panel->header("t1")->muteButton()->toolTip(), "Unmute");
    // The mute button handles its own click: it must not also count as a click on the header,
    // which for a track opens its dialog.
    EXPECT_EQ(selection(), std::nullopt);

    QString title;
    onNextPopup([&](QWidget* dialog) {
        title = dialog->windowTitle();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    click(panel->header("t1"), QPoint(80, 20));
    QTest::qWait(100);
    EXPECT_EQ(title, "Audio track");
    EXPECT_EQ(selection(), std::nullopt);

    // No popup handler is registered here, as the button removes the track directly, without the
    // sheet that a right click on the header opens.
    click(panel->header("t2")->removeButton());
    EXPECT_EQ(panel->rowIds(), (std::vector<QString>{"t1"}));
}

TEST_F(Timeline, LiveInputLanesShowTheirDevice) {
    const auto live = AudioTrack::make(
        {.id = "in", .name = "Mic", .input = AudioTrackInput{.deviceName = "USB", .channels = {0, 1}}});
    loadScene({}, {live});
    open();
    LiveInputLane* lane = panel->liveLane("in");
    ASSERT_NE(lane, nullptr);
    EXPECT_FALSE(lane->meter()->isVisible());
    // Channels are stored counting from 0 and shown counting from 1, so {0, 1} reads "1–2".
    EXPECT_EQ(lane->text()->fullText(), "Live · layers following this track react to the sound · USB · 1–2");
    EXPECT_EQ(panel->header("in")->muteButton()->toolTip(), "Mute");
}

TEST_F(Timeline, MarkerHandlesSeekOnATapAndEditOnALongPress) {
    loadScene({colourLayer("a")}, {}, {Marker::make({.id = "m", .name = "Verse", .time = 3s})});
    open();
    ASSERT_EQ(panel->markerHandles().size(), 1u);
    MarkerHandle* handle = panel->markerHandles().front();
    // 3 s is x 120, and the 16 px wide handle is centred on it, so it starts at 112.
    EXPECT_EQ(handle->geometry(), QRect(112, 0, 16, 24));
    click(handle);
    EXPECT_EQ(playback().state().time, 3s);

    QString title;
    onNextPopup([&](QWidget* dialog) {
        title = dialog->windowTitle();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // The press is sent without a release, and `runUntil` waits until the dialog has opened. A
    // full click would be taken as a tap and would seek instead.
    mouseAt(handle, QEvent::MouseButtonPress, QPointF(8, 12));
    EXPECT_TRUE(runUntil([&] { return !title.isEmpty(); })) << "the hold opens the marker's dialog";
    mouseAt(handle, QEvent::MouseButtonRelease, QPointF(8, 12));
    EXPECT_EQ(title, "Marker (scene)");
    EXPECT_EQ(scene()->markers.front()->time, 3s);
}

TEST_F(Timeline, TheAudioControlTheMenuEntryAndAFileTracksLaneOpenTheAudioSheet) {
    loadScene({colourLayer("a")}, {fileTrack("t1")});
    open();
    const std::string before = json();
    // The sheet's entries as `show` opens it; it is then dismissed.
    const auto dismissed = [](const std::function<void()>& show) {
        QStringList entries;
        onNextPopup([&](QWidget* sheet) {
            entries = entriesOf(sheet);
            QTest::keyClick(sheet, Qt::Key_Escape);
        });
        show();
        QTest::qWait(100);
        return entries;
    };
    EXPECT_EQ(dismissed([&] { click(button(Action::addAudioTrack)); }),
              (QStringList{"Audio file from the computer", "Live input", "Empty track"}));
    // On a track's lane only a file is offered, for that track.
    EXPECT_EQ(dismissed([&] { QTest::mouseDClick(panel->lane("t1"), Qt::LeftButton, Qt::NoModifier, QPoint(400, 20)); }),
              (QStringList{"Audio file from the computer"}));
    EXPECT_EQ(json(), before);

    // The "More actions" entry opens the same sheet; its empty track is added.
    onNextPopup([](QWidget* sheet) { choose(sheet, "Empty track"); });
    std::unique_ptr<QMenu> menu(panel->buildMoreMenu());
    // Entries are found by the Action value stored in their data, which does not depend on the
    // translated text. The caller owns the menu, hence the unique_ptr.
    for (QAction* entry : menu->actions())
        if (entry->data().toInt() == static_cast<int>(Action::addAudioTrack)) entry->trigger();
    QTest::qWait(100);
    ASSERT_EQ(scene()->audioTracks.size(), 2u);
    EXPECT_EQ(panel->rowIds().back(), scene()->audioTracks.back()->id);
}

TEST_F(LiveTimeline, LiveInputTracksOpenTheLiveInputDialogFromTheHeaderAndTheLane) {
    const auto live = AudioTrack::make({.id = "in",
                                        .name = "Mic",
                                        .muted = true,
                                        .input = AudioTrackInput{.device = "usb", .deviceName = "USB", .channels = {0, 1}}});
    loadScene({}, {live});
    open();
    // Cancelled from the lane: nothing changes.
    const std::string before = json();
    bool shown = false;
    // `shown` proves that the dialog really opened; without it, unchanged JSON would also pass if
    // the double click had done nothing.
    whenOpen<LiveInputDialog>([&](LiveInputDialog* dialog) {
        shown = true;
        dialog->reject();
    });
    QTest::mouseDClick(panel->liveLane("in"), Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    QTest::qWait(200);
    EXPECT_TRUE(shown);
    EXPECT_EQ(json(), before);

    // From the header: the chosen name and channels replace the track's; the rest stays.
    whenOpen<LiveInputDialog>([](LiveInputDialog* dialog) {
        EXPECT_EQ(dialog->nameField()->text(), "Mic");
        dialog->nameField()->setText("Deck B");
        dialog->channelBox()->setCurrentIndex(2);
        // QComboBox emits `activated` only for a choice made by the user, not for
        // `setCurrentIndex`, so the signal is sent by hand. Index 2 gives the channels {2, 3}.
        emit dialog->channelBox()->activated(2);
        dialog->confirmButton()->click();
    });
    click(panel->header("in"), QPoint(80, 20));
    QTest::qWait(200);
    const AudioTrackPtr track = scene()->audioTrackById("in");
    ASSERT_TRUE(track && track->input);
    EXPECT_EQ(track->name, "Deck B");
    // The dialog edits only part of the track, so the device and the muted state have to survive
    // the change.
    EXPECT_EQ(track->input->device, "usb");
    EXPECT_EQ(track->input->channels, (std::vector<int>{2, 3}));
    EXPECT_TRUE(track->muted);
    ASSERT_NE(panel->liveLane("in"), nullptr);
}

TEST_F(Timeline, TheQuickOutputControlsEndTheToolbarOnlyWhenAsked) {
    loadScene({colourLayer("a")});
    open();
    auto* controls = panel->toolbar()->findChild<OutputQuickControls*>();
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_LE(controls->geometry().right(), button(Action::expand)->geometry().left());

    // The third constructor argument asks for the controls; `open()` passes true for the full
    // form. The panel is a local with `host` as its parent, so it is destroyed first and leaves
    // the parent's children by itself.
    TimelinePanel plain(container, false, false, &host);
    EXPECT_EQ(plain.toolbar()->findChild<OutputQuickControls*>(), nullptr);
}
