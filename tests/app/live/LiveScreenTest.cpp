/*
 * Opens the live screen over the editor's state and works it with keys, clicks and direct changes
 * to markers, playback, master and beats. The test and the screen share one state container: a
 * change made there shows up in the labels, cue list and progress bar, and what the screen does is
 * read back from the container and the recorded analytics events. The audio controller is replaced
 * by a scripted one, so beat counts arrive exactly as the test publishes them. The cue helpers are
 * also checked alone, without a screen.
 */
#include "LiveScreenFixture.h"

#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "editor/panels/LiveInputDialog.h"
#include "live/LiveAutoGoRow.h"
#include "live/LiveBigButton.h"
#include "live/LiveControls.h"
#include "live/LiveCueList.h"
#include "live/LiveCues.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QApplication>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// The live input as a test sets it.
class ScriptedInput : public AudioInputController {
public:
    // Sets the state directly, so whatever listens to the provider reacts as it would to a polled
    // reading.
    void publish(AudioInputState next) { setState(std::move(next)); }

protected:
    // Starts from a default state without running the base class's build.
    AudioInputState build(state::Ref&) override { return {}; }
};

// The reading is stored under the empty id, the default source, and marked fresh; only the beat
// count varies between calls.
AudioInputState counting(quint32 beats) {
    return {.status = AudioInputStatus::on, .readings = {{QString(), AudioReading{.bpm = 120, .beats = beats, .fresh = true}}}};
}

// Counts the paint events of every widget while it lives.
class PaintCount : public QObject {
public:
    // A filter on the application sees events for all of its widgets, so no widget has to be
    // named. The destructor takes it off again, which limits the count to the object's scope.
    PaintCount() { QApplication::instance()->installEventFilter(this); }
    ~PaintCount() override { QApplication::instance()->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        // Lets the event go on to its widget, so counting does not stop the painting.
        return false;
    }
};

class LiveScreenTest : public LiveScreenFixture {
protected:
    // The override has to make a ScriptedInput, because input() casts to it without a check.
    LiveScreenTest() : LiveScreenFixture({audioInputProvider.overrideWith([] { return std::make_unique<ScriptedInput>(); })}) {}

    // Ids and names come from the second, so the seconds must differ. The markers are passed on in
    // the order given, sorted or not.
    void markersAt(std::vector<int> seconds) {
        std::vector<MarkerPtr> markers;
        for (const int s : seconds)
            markers.push_back(Marker::make({.id = QStringLiteral("m%1").arg(s), .name = QStringLiteral("Cue at %1").arg(s),
                                            .time = std::chrono::seconds(s)}));
        controller().setMarkers(markers);
    }
    // Hides the base fixture's input(), which returns the plain controller.
    ScriptedInput& input() { return static_cast<ScriptedInput&>(container.notifier(audioInputProvider)); }
    std::size_t count(const QString& event) {
        const auto names = analytics->names();
        return std::size_t(std::count(names.begin(), names.end(), event));
    }
};

}  // namespace

TEST(LiveCues, TimesReadAsMinutesSecondsAndTenths) {
    // Tenths are rounded, not cut: 125060 ms is 125.06 s and reads 02:05.1. Minutes run past 59
    // rather than turning into hours.
    const std::pair<Duration, QString> cases[] = {
        {125060ms, "02:05.1"}, {65400ms, "01:05.4"}, {5s, "00:05.0"}, {0ms, "00:00.0"}, {3600s, "60:00.0"}};
    for (const auto& [time, text] : cases) EXPECT_EQ(liveCues::formatTime(time), text) << text.toStdString();
}

TEST(LiveCues, AutoGoFiresWhenTheCounterCrossesAMultiple) {
    struct Case {
        std::optional<long long> previous;
        long long next;
        int every;
        bool fires;
    };
    // From 2 to 9 the counter passes both 4 and 8, yet that is one firing. A fall, a negative
    // value on either side, no previous value or an interval of 0 does not fire.
    const Case cases[] = {{3, 4, 4, true},   {4, 5, 4, false},  {2, 9, 4, true},   {8, 4, 4, false}, {3, -1, 4, false},
                          {-1, 4, 4, false}, {{}, 4, 4, false}, {11, 12, 12, true}, {3, 4, 0, false}};
    // A missing previous value is printed as -9, which no row uses.
    for (const Case& c : cases)
        EXPECT_EQ(liveCues::autoGoFires(c.previous, c.next, c.every), c.fires) << c.previous.value_or(-9) << "→" << c.next;
}

TEST_F(LiveScreenTest, GoAfterTheLastCueWrapsToTheFirstAndPlays) {
    markersAt({20, 0, 10});
    // 25 s lies behind the last marker, so GO has no next cue to name and its label is plain.
    playback().seek(25s);
    LiveScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->controls()->goButton()->label(), "GO");
    // The index follows time, not the order in which the markers were set: 20 s was given first
    // but is number 2.
    EXPECT_EQ(screen->cueList()->current(), std::optional<std::size_t>(2));
    QTest::keyClick(screen, Qt::Key_Space);
    EXPECT_EQ(container.read(playbackProvider).time, 0s);
    EXPECT_TRUE(container.read(playbackProvider).playing);
    EXPECT_EQ(count("live.open"), 1u);
    EXPECT_EQ(count("live.go"), 1u);
    EXPECT_EQ(screen->cueList()->current(), std::optional<std::size_t>(0));
}

TEST_F(LiveScreenTest, BeforeTheFirstCueGoNamesItAndWithoutCuesOnlyPlays) {
    markersAt({10});
    playback().seek(2s);
    LiveScreen* screen = open();
    EXPECT_EQ(screen->controls()->goButton()->label(), "GO · Cue at 10");
    // 50 ms before a marker it is already current.
    playback().seek(9950ms);
    EXPECT_EQ(screen->cueList()->current(), std::optional<std::size_t>(0));
    EXPECT_EQ(screen->controls()->goButton()->label(), "GO");

    controller().setMarkers({});
    EXPECT_FALSE(screen->controls()->previousButton()->isEnabled());
    screen->controls()->goButton()->click();
    // With no cue to jump to, GO leaves the position alone and only starts playback.
    EXPECT_EQ(container.read(playbackProvider).time, 9950ms);
    EXPECT_TRUE(container.read(playbackProvider).playing);
}

TEST_F(LiveScreenTest, AutoGoFiresOnceEveryEightBeatsAndNeverOnAFallingCounter) {
    markersAt({0, 10, 20});
    controller().setAutoGoBeats(8);
    LiveScreen* screen = open();
    // Only the step from 15 to 16 reaches a multiple of 8. The first value, 14, has nothing before
    // it to compare with.
    for (const quint32 beats : {14u, 15u, 16u, 17u}) input().publish(counting(beats));
    EXPECT_EQ(count("live.auto_go"), 1u);
    EXPECT_EQ(count("live.go"), 1u);
    // A restarted counter, or the input going off, never fires.
    for (const quint32 beats : {3u, 0u}) input().publish(counting(beats));
    // Going off forgets the last count. Without that, the 8 that follows would be a rise from 0
    // and would fire.
    input().publish({.status = AudioInputStatus::off});
    input().publish(counting(8));
    EXPECT_EQ(count("live.auto_go"), 1u);
    // A value that is no choice still fires, and shows Off.
    controller().setAutoGoBeats(12);
    EXPECT_EQ(screen->controls()->autoGoRow()->beatsBox()->currentText(), "Off");
    // The last count was 8, so 11 reaches no multiple of 12 and 12 does.
    for (const quint32 beats : {11u, 12u}) input().publish(counting(beats));
    EXPECT_EQ(count("live.auto_go"), 2u);
    EXPECT_EQ(screen->controls()->autoGoRow()->tempoLabel()->text(), "120 BPM");
}

TEST_F(LiveScreenTest, PlaybackChangesArePaintedInTheWindowsNextPassNotWhileTheyRun) {
    // A 10 s timeline: the progress bar moves by hundreds of its 1,000 steps each time.
    markersAt({2, 6});
    LiveScreen* screen = open();
    const QProgressBar* progress = screen->controls()->progressBar();
    // The values are thousandths of the 10 s timeline, so 5 s is 500. The rows build on each
    // other: GO is pressed at 9 s, behind the last cue, and wraps to the first at 2 s, which gives
    // 200.
    const std::pair<std::function<void()>, int> changes[] = {{[&] { playback().seek(5s); }, 500},
                                                            {[&] { playback().seek(9s); }, 900},
                                                            {[&] { screen->controls()->goButton()->click(); }, 200},
                                                            {[&] { playback().seek(1s); }, 100}};
    for (const auto& [change, value] : changes) {
        // Qt paints a window that composes OpenGL widgets at once at most once a frame: a few
        // frames' time first, so that painting at once is allowed.
        QThread::msleep(50);
        // Made after the wait and anew for each change, so earlier paints are not counted.
        PaintCount painted;
        change();
        EXPECT_EQ(painted.paints, 0) << "at " << value;
        // The value is already new although nothing has been painted; the painting follows when
        // the events are drained.
        EXPECT_EQ(progress->value(), value);
        drainEvents();
        EXPECT_GT(painted.paints, 0) << "at " << value;
    }
}

TEST_F(LiveScreenTest, KeysToggleBlackoutAndTheMasterFade) {
    LiveScreen* screen = open();
    QTest::keyClick(screen, Qt::Key_B);
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::blackout);
    EXPECT_TRUE(screen->controls()->blackoutButton()->isActive());
    QTest::keyClick(screen, Qt::Key_B);
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::normal);
    screen->controls()->patternButton()->click();
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::testPattern);
    // From the test pattern B goes to blackout; only from blackout does it return to normal.
    QTest::keyClick(screen, Qt::Key_B);
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::blackout);

    container.notifier(masterProvider).set(0.51);
    EXPECT_EQ(screen->controls()->fadeButton()->label(), "Fade out");
    EXPECT_EQ(screen->controls()->masterLabel()->text(), "Master 51%");
    // Exactly half already counts as faded down: 0.51 offers to fade out, 0.5 to fade in.
    container.notifier(masterProvider).set(0.5);
    EXPECT_EQ(screen->controls()->fadeButton()->label(), "Fade in");
    // Up over the transition (300 ms by default).
    QTest::keyClick(screen, Qt::Key_F);
    // Halfway through 300 ms, the way from 0.5 to 1.0 has reached about 0.75.
    clock->advance(150ms);
    EXPECT_NEAR(container.read(masterProvider), 0.75, 0.06);
    // Now 350 ms in, past the end, so the master must be exactly 1.0.
    clock->advance(200ms);
    EXPECT_EQ(container.read(masterProvider), 1.0);
}

TEST_F(LiveScreenTest, TwoColumnsFrom800WideAndEscapeReturnsToTheEditor) {
    LiveScreen* screen = open({1280, 800});
    EXPECT_TRUE(screen->isTwoColumns());
    // Both corners are mapped to the screen, because positions are otherwise relative to each
    // widget's own parent.
    EXPECT_LT(screen->cueList()->mapTo(screen, QPoint()).x(), screen->controls()->mapTo(screen, QPoint()).x());
    host.resize(700, 900);
    // The stack is sized by hand and not by a layout, so resizing the host alone would leave the
    // screen at its old width.
    stack->setGeometry(host.rect());
    drainEvents();
    EXPECT_FALSE(screen->isTwoColumns());
    EXPECT_GT(screen->cueList()->mapTo(screen, QPoint()).y(), screen->controls()->mapTo(screen, QPoint()).y());
    EXPECT_EQ(screen->cueList()->current(), std::nullopt);

    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return closed.isFinished(); }));
    // What is left is the empty page the fixture put on the stack.
    EXPECT_EQ(stack->count(), 1);
    EXPECT_FALSE(container.read(playbackProvider).playing);
}

// Screenshots for looking at the screen: written only when BRIVON_SHOTS names a folder.
TEST_F(LiveScreenTest, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SHOTS not set";
    QDir().mkpath(folder);
    markersAt({0, 12, 30, 45, 75});
    controller().setMarkers([&] {
        auto markers = scene()->markers;
        // Replaces the cue at 12 s with a renamed copy. The seek to 14 s below makes it the
        // current one.
        markers[1] = markers[1]->copyWith({.name = QStringLiteral("Chorus with a very long name that does not fit the row")});
        return markers;
    }());
    controller().setAutoGoBeats(8);
    playback().seek(14s);
    LiveScreen* screen = open({1280, 800});
    input().publish(counting(3));
    // Runs the event loop for a while, so that layout and painting are done before the grab.
    QTest::qWait(300);
    screen->grab().save(folder + "/live-1280x800.png");
    host.resize(700, 900);
    stack->setGeometry(host.rect());
    QTest::qWait(300);
    screen->grab().save(folder + "/live-700x900.png");
    controller().setMarkers({});
    host.resize(1280, 800);
    stack->setGeometry(host.rect());
    QTest::qWait(300);
    screen->grab().save(folder + "/live-empty-1280x800.png");

    audio.answer = [](const ui::MethodCall&) {
        return ui::MethodReply::success(ui::ChannelValue::List{
            ui::ChannelValue::Map{{"id", "test_in"}, {"name", "USB Audio Interface with a rather long product name"}, {"channels", 6}},
            ui::ChannelValue::Map{{"id", "mic"}, {"name", "Built-in Microphone"}, {"channels", 1}}});
    };
    // Has to be set before the dialog opens. It fires from the event loop, finds the dialog among
    // the top-level widgets and closes it; its lambda refers to locals, so it must run before the
    // test returns.
    QTimer::singleShot(500, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<LiveInputDialog*>(top)) {
                dialog->grab().save(folder + "/live-input-dialog.png");
                dialog->reject();
            }
    });
    showLiveInputDialog(screen, container);
}
