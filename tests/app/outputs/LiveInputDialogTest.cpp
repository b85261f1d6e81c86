/*
 * Checks how a device and its channels are chosen for a live input track, first as a plain
 * function of the channel count, then through the dialog. The devices come from the handler in
 * audio.answer, which a test sets before it calls ask(). That method arranges the work to be done
 * in the dialog, opens it, and hands back the choice, or nothing when the dialog was rejected.
 */
#include "OutputsTestSupport.h"

#include "audio/AudioInputController.h"
#include "editor/panels/LiveInputDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace brivon;
using namespace brivon::testing;
using ui::ChannelValue;

namespace {

// Adds the host's end of the audio input channel to the shared fixture.
class LiveInput : public OutputsFixture {
protected:
    // The base fixture and the audio member are built before this body runs, so the channel exists
    // by the time the window is shown.
    LiveInput() { showHost(); }

    // The host lists these devices: (id, name, channels).
    void hostLists(std::vector<std::tuple<QString, QString, int>> devices) {
        // The list is captured by value because the handler runs long after hostLists() has
        // returned. Its order is kept, so a position in the list is also the index in the dialog's
        // device box.
        audio.answer = [devices](const ui::MethodCall& call) {
            if (call.method != "devices") return ui::MethodReply::notImplemented();
            ChannelValue::List list;
            for (const auto& [id, name, channels] : devices)
                list.push_back(ChannelValue::Map{{"id", id}, {"name", name}, {"channels", channels}});
            return ui::MethodReply::success(list);
        };
    }
    // Shows the dialog, lets `act` work in it, and gives the answer.
    std::optional<LiveInputChoice> ask(std::function<void(LiveInputDialog*)> act, AudioTrackPtr existing = nullptr) {
        // Has to be set up before the next line, which returns only when the dialog has closed.
        // For the same reason `act` must end by confirming or rejecting.
        whenOpen<LiveInputDialog>(std::move(act));
        return showLiveInputDialog(&host, container, std::move(existing));
    }
    static QStringList entries(QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    }
    // QComboBox sends activated() only for a choice made by the user, not for setCurrentIndex(),
    // so it is emitted by hand to make the pick count as one.
    static void pick(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    HostMethodChannel audio{engine.hostMessenger(), AudioInputController::channelName};
};

}  // namespace

// An empty list stands for all channels and comes first, then the pairs, then the single channels,
// all counted from 0. With two channels the pair would equal "all" and is left out; with five,
// channel 4 has no partner and appears only alone.
TEST(ChannelChoices, FollowTheDevicesChannelCount) {
    using Choices = std::vector<std::vector<int>>;
    const std::vector<std::pair<int, Choices>> cases{
        {0, {{}}},
        {1, {{}}},
        {2, {{}, {0}, {1}}},
        {4, {{}, {0, 1}, {2, 3}, {0}, {1}, {2}, {3}}},
        {5, {{}, {0, 1}, {2, 3}, {0}, {1}, {2}, {3}, {4}}},
        {6, {{}, {0, 1}, {2, 3}, {4, 5}, {0}, {1}, {2}, {3}, {4}, {5}}}};
    for (const auto& [count, choices] : cases) EXPECT_EQ(channelChoices(count), choices) << count << " channels";
}

TEST_F(LiveInput, WithoutTheHostsAudioInputNoDeviceIsFound) {
    // The host answers not-implemented until capture exists; so does an unknown method.
    audio.answer = [](const ui::MethodCall&) { return ui::MethodReply::notImplemented(); };
    // A host that does not implement the call yields an empty list, not an error.
    EXPECT_TRUE(await(AudioInputController::devices(engine.appMessenger())).empty());
    const auto answer = ask([](LiveInputDialog* dialog) {
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains("No audio input found."));
        EXPECT_EQ(dialog->deviceBox(), nullptr);
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());
        EXPECT_EQ(dialog->confirmButton()->text(), "Add");
        // A click on a disabled button does nothing; had it been accepted, `answer` would hold a
        // value below.
        dialog->confirmButton()->click();
        dialog->reject();
    });
    EXPECT_FALSE(answer.has_value());
    // One call comes from the direct query above, the other from the dialog.
    EXPECT_EQ(audio.callsOf("devices").size(), 2u);
}

// The suggested name is the device name alone for all channels, with the channels added otherwise.
// Channels count from 0 inside and from 1 on screen, so {2, 3} reads "Interface · 3–4".
TEST_F(LiveInput, TheNameFollowsDeviceAndChannelsUntilTyped) {
    hostLists({{"mic", "Mic", 1}, {"if", "Interface", 4}});
    const auto answer = ask([](LiveInputDialog* dialog) {
        EXPECT_EQ(entries(dialog->deviceBox()), (QStringList{"Mic (1)", "Interface (4)"}));
        EXPECT_EQ(entries(dialog->channelBox()), QStringList{"All"});
        EXPECT_EQ(dialog->nameField()->text(), "Mic");
        pick(dialog->deviceBox(), 1);
        EXPECT_EQ(entries(dialog->channelBox()),
                  (QStringList{"All", "Channels 1–2", "Channels 3–4", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}));
        pick(dialog->channelBox(), 2);
        EXPECT_EQ(dialog->nameField()->text(), "Interface · 3–4");
        // Typing stops the suggestions; a cleared field falls back to the suggestion.
        dialog->nameField()->end(false);
        // The cursor was moved to the end without selecting, so "x" is appended. Key events count
        // as typing for QLineEdit, whereas setText() does not emit textEdited().
        QTest::keyClicks(dialog->nameField(), "x");
        pick(dialog->deviceBox(), 0);
        EXPECT_EQ(dialog->nameField()->text(), "Interface · 3–4x");
        pick(dialog->deviceBox(), 1);
        EXPECT_EQ(dialog->channelBox()->currentIndex(), 0) << "a new device starts with all channels";
        // Index 5 is "Channel 3", after "All", two pairs and two single channels; it is saved as
        // {2}.
        pick(dialog->channelBox(), 5);
        dialog->nameField()->clear();
        // A lone space still counts as an empty name, so confirming takes the suggestion
        // "Interface · 3".
        QTest::keyClick(dialog->nameField(), Qt::Key_Space);
        dialog->confirmButton()->click();
    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->name, "Interface · 3");
    EXPECT_EQ(answer->input, (AudioTrackInput{.device = QString("if"), .deviceName = "Interface", .channels = {2}}));
}

// The track holds channels {0, 2}, which is neither a pair on offer nor a single channel, so the
// box falls back to "All".
TEST_F(LiveInput, ChangingATrackKeepsItsNameAndShowsUnlistedChoicesAsAll) {
    hostLists({{"mic", "Mic", 2}, {"if", "Interface", 4}});
    const AudioTrackPtr track = AudioTrack::make(
        {.id = "t1", .name = "Deck A", .input = AudioTrackInput{.device = QString("if"), .deviceName = "Interface", .channels = {0, 2}}});
    const auto kept = ask(
        [](LiveInputDialog* dialog) {
            EXPECT_EQ(dialog->deviceBox()->currentText(), "Interface (4)");
            EXPECT_EQ(dialog->channelBox()->currentText(), "All");
            EXPECT_EQ(dialog->nameField()->text(), "Deck A");
            EXPECT_EQ(dialog->confirmButton()->text(), "Save");
            // Moving to the other device and back must not replace the track's own name with a
            // suggestion.
            pick(dialog->deviceBox(), 0);
            EXPECT_EQ(dialog->nameField()->text(), "Deck A");
            pick(dialog->deviceBox(), 1);
            dialog->confirmButton()->click();
        },
        track);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->name, "Deck A");
    EXPECT_TRUE(kept->input.channels.empty()) << "the choice shown is what is saved";

    // The track's device is not in the host's list, but its channel 1 is among the choices for the
    // two-channel "Mic", so "Channel 2" stays selected although the device changes.
    const AudioTrackPtr gone = AudioTrack::make(
        {.id = "t2", .name = "Old", .input = AudioTrackInput{.device = QString("usb"), .deviceName = "USB", .channels = {1}}});
    const auto cancelled = ask(
        [](LiveInputDialog* dialog) {
            EXPECT_EQ(dialog->deviceBox()->currentText(), "Mic (2)") << "a device no longer listed gives the first";
            EXPECT_EQ(dialog->channelBox()->currentText(), "Channel 2");
            dialog->reject();
        },
        gone);
    EXPECT_FALSE(cancelled.has_value());
}
