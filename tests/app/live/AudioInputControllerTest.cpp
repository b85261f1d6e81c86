/*
 * Runs the audio input controller against a host played by the test and checks what is sent, what
 * status follows and how the modulation envelopes step. Starting, stopping and editing tracks send
 * "setSources" lists over the channel; the scripted answer decides the status, and while the input
 * is on, polling publishes readings that step the envelopes. An answer has to be set before the
 * call it is meant for. The envelope tests also replace the clock, so step lengths depend on the
 * time they set and not on the real poll interval.
 */
#include "LiveAudioTestSupport.h"

#include "audio/ModulationEnvelopesNotifier.h"
#include "widgets/AudioInputButton.h"
#include "widgets/MessagePlace.h"
#include "widgets/ToggleAudioInput.h"
#include "l10n/LocalizationScope.h"

#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;
using ui::ChannelValue;
using List = ChannelValue::List;
using Map = ChannelValue::Map;

namespace {

// What the host receives for the default source: an empty id, a null device and no channels.
const ChannelValue defaultEntry = Map{{"id", ""}, {"device", ChannelValue()}, {"channels", List{}}};

// The device is fixed to "test_in", so an unmuted track appears at the host with that device, its
// id and the given channels.
AudioTrackPtr liveTrack(const QString& id, bool muted, std::vector<int> channels = {}) {
    return AudioTrack::make({.id = id, .name = id, .muted = muted,
                             .input = AudioTrackInput{.device = QStringLiteral("test_in"), .deviceName = "Test", .channels = channels}});
}

class LiveAudio : public LiveAudioFixture {};

class LiveEnvelopes : public LiveAudioFixture {
protected:
    // The clock is made before the base class is built, because the override passed to the base
    // already needs it while the member now does not exist yet.
    LiveEnvelopes() : LiveEnvelopes(std::make_shared<qint64>(5000)) {}
    explicit LiveEnvelopes(std::shared_ptr<qint64> now)
        : LiveAudioFixture({modulationEnvelopesProvider.overrideWith([now] {
              // The lambdas share ownership of the clock: the container belongs to a base class
              // and so outlives the member now.
              return std::make_unique<ModulationEnvelopesNotifier>([now] { return *now; });
          })}),
          now(std::move(now)) {}

    ModulationEnvelopesNotifier& envelopes() { return container.notifier(modulationEnvelopesProvider); }
    // Waits for the next poll of the input, which steps the envelopes.
    void nextStep() {
        // The assertion leaves only this helper. After a timeout the test is marked as failed, but
        // the caller carries on.
        const long long before = container.read(modulationEnvelopesProvider).step;
        ASSERT_TRUE(runUntil([&] { return container.read(modulationEnvelopesProvider).step > before; }));
    }

    // Milliseconds the test sets by hand.
    std::shared_ptr<qint64> now;
};

}  // namespace

TEST_F(LiveAudio, TheHostsAnswersDecideTheStatus) {
    struct Case {
        const char* what;
        std::function<ui::MethodReply(const ui::MethodCall&)> answer;
        AudioInputStatus status;
        QHash<QString, QString> sourceStatus;
    };
    // An ok default source gives on even though t1 is unavailable. The per-source answers are kept
    // for on and unavailable, but a denial leaves the map empty. An empty, absent or failed reply
    // counts as unavailable.
    const Case cases[] = {
        {"all denied", [](const ui::MethodCall& c) { return everySource(c, "denied"); }, AudioInputStatus::denied, {}},
        {"default ok, track unavailable",
         [](const ui::MethodCall&) { return ui::MethodReply::success(Map{{"", "ok"}, {"t1", "unavailable"}}); },
         AudioInputStatus::on, {{"", "ok"}, {"t1", "unavailable"}}},
        {"default unavailable", [](const ui::MethodCall&) { return ui::MethodReply::success(Map{{"", "unavailable"}}); },
         AudioInputStatus::unavailable, {{"", "unavailable"}}},
        {"empty map", [](const ui::MethodCall&) { return ui::MethodReply::success(Map{}); }, AudioInputStatus::unavailable, {}},
        {"no reply value", [](const ui::MethodCall&) { return ui::MethodReply::success(); }, AudioInputStatus::unavailable, {}},
        {"no handler", [](const ui::MethodCall&) { return ui::MethodReply::notImplemented(); }, AudioInputStatus::unavailable, {}},
        {"host error", [](const ui::MethodCall&) { return ui::MethodReply::failure("boom"); }, AudioInputStatus::unavailable, {}},
    };
    for (const Case& c : cases) {
        audio.answer = c.answer;
        // All rows share one controller and channel, so the calls are cleared to let the check
        // below count this row's alone.
        audio.calls.clear();
        // The future is not awaited yet, so the status can be seen as starting before the host has
        // answered.
        const QFuture<void> started = input().start();
        EXPECT_EQ(status(), AudioInputStatus::starting) << c.what;
        // A second start (or toggle) while starting sends nothing more.
        input().toggle();
        await(started);
        EXPECT_EQ(status(), c.status) << c.what;
        EXPECT_EQ(container.read(audioInputProvider).sourceStatus, c.sourceStatus) << c.what;
        // Without a live-input track the host hears exactly the default source.
        EXPECT_EQ(sentSources(), std::vector<ChannelValue>{List{defaultEntry}}) << c.what;
        // Switching off tells the host with an empty list, and lets the next row start from an
        // input that is not on.
        if (status() == AudioInputStatus::on) {
            await(input().stop());
            EXPECT_EQ(status(), AudioInputStatus::off);
            EXPECT_EQ(sentSources().back(), ChannelValue(List{}));
        }
    }
}

TEST_F(LiveAudio, WhileOnTheSourcesArePolledAndFollowTheLiveInputTracks) {
    controller().setAudioTracks({liveTrack("t1", true, {0, 1})});
    await(input().start());
    ASSERT_EQ(status(), AudioInputStatus::on);
    // The track is muted, so it is left out and the default source goes alone.
    EXPECT_EQ(sentSources().back(), ChannelValue(List{defaultEntry}));
    // Every tick publishes a reading per sent source; the engine has never been fed, so none is fresh.
    ASSERT_TRUE(runUntil([&] { return container.read(audioInputProvider).readings.contains(""); }));
    EXPECT_FALSE(container.read(audioInputProvider).readings.value("").fresh);
    EXPECT_FALSE(container.read(audioInputProvider).signalsOf("").has_value());

    // Other scene edits do not reach the host; unmuting the track does.
    controller().setMarkers({Marker::make({.id = "m1", .name = "A"})});
    // Gives a wrong send the chance to show up before the calls are counted.
    drainEvents();
    EXPECT_EQ(sentSources().size(), 1u);
    controller().setAudioTracks({liveTrack("t1", false, {0, 1})});
    ASSERT_TRUE(audio.waitForCall("setSources", 2));
    const ChannelValue trackEntry = Map{{"id", "t1"}, {"device", "test_in"}, {"channels", List{0, 1}}};
    // The track's entry comes before the default source, and the comparison is sensitive to that
    // order.
    EXPECT_EQ(sentSources().back(), ChannelValue(List{trackEntry, defaultEntry}));
    ASSERT_TRUE(runUntil([&] { return container.read(audioInputProvider).readings.contains("t1"); }));

    // A re-apply that the host refuses stops the polling.
    audio.answer = [](const ui::MethodCall& c) { return everySource(c, "denied"); };
    // Removing the track changes the sources, which makes the controller ask the host again and
    // meet the new answer.
    controller().setAudioTracks({});
    ASSERT_TRUE(runUntil([&] { return status() == AudioInputStatus::denied; }));
    const auto denied = container.read(audioInputProvider);
    drainEvents();
    // The condition is never true, so this runs events for the full 100 ms, long enough for a
    // leftover poll to bring readings back.
    runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(status(), AudioInputStatus::denied);
    EXPECT_TRUE(container.read(audioInputProvider).readings.isEmpty());
}

TEST_F(LiveAudio, DisposingTheHolderStopsEveryCapture) {
    {
        // A container of its own can be destroyed at the end of the block while the engine and the
        // host's channel live on to receive the last call.
        state::Container own{{hostMessengerProvider.overrideWithValue(engine->appMessenger())}};
        await(own.notifier(audioInputProvider).start());
        ASSERT_EQ(own.read(audioInputProvider).status, AudioInputStatus::on);
    }
    ASSERT_TRUE(audio.waitForCall("setSources", 2));
    EXPECT_EQ(sentSources().back(), ChannelValue(List{}));
}

TEST_F(LiveAudio, AnEngineThatCannotBeReadTurnsTheInputOffAtTheHost) {
    // A null array means the variable was not set, which differs from set but empty; the restore
    // below unsets it in that case.
    const QByteArray before = qgetenv(BrivonEngineBindings::libraryVariable);
    qputenv(BrivonEngineBindings::libraryVariable, "/nonexistent/libbrivon_engine.so");
    // The host still answers ok here. The status falls because the engine library cannot be
    // loaded, and the second call, an empty list, releases the host's capture.
    await(input().start());
    ASSERT_TRUE(runUntil([&] { return status() == AudioInputStatus::unavailable; }));
    if (before.isNull()) qunsetenv(BrivonEngineBindings::libraryVariable); else qputenv(BrivonEngineBindings::libraryVariable, before);
    ASSERT_TRUE(audio.waitForCall("setSources", 2));
    EXPECT_EQ(sentSources().back(), ChannelValue(List{}));
}

TEST_F(LiveAudio, TheButtonShowsARefusalOnceAndStaysGrey) {
    audio.answer = [](const ui::MethodCall& c) { return everySource(c, "denied"); };
    container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
    QWidget host;
    LocalizationScope::install(host, lookupAppLocalizations("en"));
    QStringList shown;
    MessagePlace::install(host, [&shown](const QString& text) { shown << text; });
    auto* button = new AudioInputButton(container, true, &host);
    host.show();
    // Taken before the toggle and compared as pixels, since QIcon has no equality of its own.
    const QImage grey = button->button()->icon().pixmap(20).toImage();
    await(toggleAudioInput(button, container));
    EXPECT_EQ(status(), AudioInputStatus::denied);
    // Comparing the whole list also proves that the message came just once.
    EXPECT_EQ(shown, QStringList{"Microphone blocked. Allow Brivon in the system privacy settings."});
    EXPECT_EQ(button->button()->icon().pixmap(20).toImage(), grey);
    EXPECT_EQ(button->button()->toolTip(), "Turn audio input on (microphone or line in)");
}

TEST_F(LiveEnvelopes, TheFirstStepIsZeroAndLongGapsAreCappedAtATenthOfASecond) {
    // Asked for before the input starts, so that the notifier is there for the first step.
    envelopes();
    await(input().start());
    ASSERT_EQ(status(), AudioInputStatus::on);
    EXPECT_EQ(envelopes().lastStepMs(), 0.0);
    *now += 2000;
    // The clock goes from 5000 to 7000, and the gap of 2000 ms counts as 100.
    nextStep();
    EXPECT_EQ(envelopes().lastStepMs(), 100.0);
    *now += 40;
    // The step is measured from 7000, the time of the last one. The 1900 ms cut off before are
    // dropped; carried over, they would make this step 100 again.
    nextStep();
    EXPECT_EQ(envelopes().lastStepMs(), 40.0);

    // Stopping also raises the step number, so listeners learn that the envelopes are now empty.
    const long long before = container.read(modulationEnvelopesProvider).step;
    await(input().stop());
    EXPECT_GT(container.read(modulationEnvelopesProvider).step, before);
    EXPECT_TRUE(container.read(modulationEnvelopesProvider).envelopes->isEmpty());
    // On again: the first step starts from 0 once more.
    *now += 5000;
    // Had the earlier time been kept, the 5000 ms spent off would count as a step of 100.
    await(input().start());
    EXPECT_EQ(envelopes().lastStepMs(), 0.0);
}
