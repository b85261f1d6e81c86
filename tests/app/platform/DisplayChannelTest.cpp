/*
 * Drives DisplayChannel from both ends, with the test playing the host that reports displays and
 * answers the app's calls. Reports such as displayConnected go in through invoke(), and their
 * effect is read from the channel's connected outputs, screens and changed signal. In the other
 * direction, the app's calls are recorded by the host object and checked there. Some tests run the
 * channel inside a whole main engine, others on a bare engine with recording analytics or fixed
 * network links. Host answers must be set before the channel is created or started if they are to
 * shape the first screen list.
 */
#include "../shell/MainEngine.h"
#include "HostSide.h"

#include "../render/RenderTestSupport.h"
#include "analytics/Analytics.h"
#include "show/SharedVideoPool.h"
#include "l10n/AppLocalizations.h"
#include "net/NetOutputs.h"
#include "platform/DisplayChannel.h"
#include "platform/DisplayProvider.h"
#include "render/VideoPool.h"

#include <QSignalSpy>

using namespace brivon;
using brivon::testing::HostMethodChannel;
using brivon::testing::MainEngine;
using brivon::testing::runUntil;
using ui::ChannelValue;
using ui::MethodReply;

namespace {

// Builds one entry of the listDisplays answer. The id may be a number or a string, and a missing
// name leaves the key out altogether instead of sending a null.
ChannelValue::Map screen(ChannelValue id, std::optional<QString> name, double width, double height, double scale) {
    ChannelValue::Map entry{{"id", id}, {"width", width}, {"height", height}, {"scale", scale}};
    if (name) entry.emplace("name", *name);
    return entry;
}

// Network outputs with a fixed set of links: id → (station name, connected).
class FixedNetOutputs : public NetOutputs {
public:
    // Tests fill this directly. Changing it signals nothing, so a test that wants the channel to
    // notice has to emit changed() itself.
    std::vector<std::tuple<QString, QString, bool>> links;

    std::vector<QString> outputIds() const override {
        std::vector<QString> ids;
        for (const auto& [id, name, connected] : links) ids.push_back(id);
        return ids;
    }
    std::vector<QString> connectedOutputIds() const override {
        std::vector<QString> ids;
        for (const auto& [id, name, connected] : links)
            if (connected) ids.push_back(id);
        return ids;
    }
    // Answered from connectedOutputIds(), so the two can't disagree; an unknown id counts as not
    // connected.
    bool isConnected(const QString& outputId) const override {
        const auto ids = connectedOutputIds();
        return std::find(ids.begin(), ids.end(), outputId) != ids.end();
    }
    // Gives the name of a link even when it isn't connected, and nothing for an id that has no
    // link.
    std::optional<QString> stationName(const QString& outputId) const override {
        for (const auto& [id, name, connected] : links)
            if (id == outputId) return name;
        return std::nullopt;
    }
    std::optional<FoundStation> stationOf(const QString& outputId) const override {
        if (const auto name = stationName(outputId)) return FoundStation{.name = *name};
        return std::nullopt;
    }
    bool needsNewCode(const QString&) const override { return false; }
    std::optional<QString> receivedState(const QString&) const override { return std::nullopt; }
    // The asynchronous calls return futures that are already finished, so nothing awaiting them
    // has to run the event loop.
    QFuture<std::optional<QString>> connect(const QString&, const FoundStation&, const QString&, bool) override {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("CANCELLED")));
    }
    QFuture<void> close(const QString&) override { return QtFuture::makeReadyFuture(); }
    void send(const QString&, const QString&) override {}
    QFuture<void> autoConnect(const std::vector<QString>&, const std::vector<FoundStation>&) override {
        return QtFuture::makeReadyFuture();
    }
    std::vector<KnownStation> known() const override { return {}; }
    std::optional<KnownStation> knownFor(const FoundStation&) const override { return std::nullopt; }
    QFuture<void> loadKnown() override { return QtFuture::makeReadyFuture(); }
};

class RecordingAnalytics : public Analytics {
public:
    QStringList displays;
    QStringList events;
    void display(const QString& label) override { displays << label; }
    // Keeps the name and the "window" property as 1 or 0, as in "output.open 1". A missing
    // property converts to false and is recorded as 0 too.
    void track(const QString& name, const QVariantMap& properties) override {
        events << name + u' ' + QString::number(properties.value("window").toBool());
    }
};

// A display channel on a bare engine, the test being the host.
class DisplayChannelAlone : public ::testing::Test {
protected:
    // The engine is declared first because the host and the channel use its messengers; members
    // are destroyed in reverse order, so it also outlives them.
    ui::UiEngine engine{QStringLiteral("display"), {}};
    HostMethodChannel host{engine.hostMessenger(), DisplayChannel::channelName};
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::unique_ptr<DisplayChannel> channel;

    // Set host.answer before calling this if the first screen list matters, because the new
    // channel asks for the list by itself. Waiting for the call and then draining the events lets
    // the reply arrive before the test goes on.
    void create() {
        channel = std::make_unique<DisplayChannel>(engine.appMessenger(), QStringLiteral("/media"), analytics,
                                                   [] { return lookupAppLocalizations(QStringLiteral("en")); });
        ASSERT_TRUE(host.waitForCall(QStringLiteral("listDisplays")));
        brivon::testing::drainEvents();
    }
};

}  // namespace

TEST(DisplayChannelOfMain, HostCallsKeepTheScreensAndTheConnectedOutputs) {
    MainEngine main;
    // Set before start(), so that the first listing already gets these two screens. One has a
    // string id and a name, the other a numeric id and no name.
    main.display.answer = [](const ui::MethodCall& call) {
        if (call.method == "listDisplays")
            return MethodReply::success(ChannelValue::List{screen("Built-in", "Built-in", 1440, 900, 2),
                                                           screen(7, std::nullopt, 1920, 1080, 1)});
        return MethodReply::success();
    };
    main.start();
    const auto display = main.container().read(displayProvider);
    ASSERT_EQ(display->screens().size(), 2u);
    // The label shows pixels: 1440×900 at scale 2 becomes 2880×1800. The numeric id 7 of the
    // second screen is read as the string "7".
    EXPECT_EQ(display->screens()[0].toString(), "Built-in · 2880×1800");
    EXPECT_EQ(display->screens()[1].id, "7");
    EXPECT_EQ(display->screens()[1].name, "Display");

    QSignalSpy changes(display.get(), &DisplayChannel::changed);
    const auto connect = [&](ChannelValue::Map arguments) { return main.display.invoke("displayConnected", arguments); };
    // The width is sent as an integer and the height as a double; both are accepted.
    EXPECT_TRUE(connect({{"outputId", "out-2"}, {"width", 1280}, {"height", 720.0}, {"scale", 2.0}}).isSuccess());
    // A report without outputId is about out-1, and one without a scale gets 1.0.
    EXPECT_TRUE(connect({{"width", 1920.0}, {"height", 1080.0}}).isSuccess());
    EXPECT_EQ(display->connected().find("out-1")->scale, 1.0);
    EXPECT_EQ(display->display()->width, 1920.0) << "out-1 wins over an earlier output";
    EXPECT_TRUE(display->isOutputConnected("out-2"));
    // Without a width the report is refused with an error and connects nothing. The count of two
    // changes below shows that it signalled nothing either.
    EXPECT_TRUE(connect({{"outputId", "out-3"}, {"height", 1080.0}}).isError());
    EXPECT_FALSE(display->isOutputConnected("out-3"));
    EXPECT_EQ(changes.count(), 2);

    // Without an outputId this disconnects out-1, so display() falls back to out-2 and its width
    // of 1280.
    EXPECT_TRUE(main.display.invoke("displayDisconnected").isSuccess());
    EXPECT_FALSE(display->isOutputConnected("out-1"));
    EXPECT_EQ(display->display()->width, 1280.0);

    // The host's media reset brings the shared video pool back.
    QSignalSpy recovered(main.container().read(videoPoolProvider).get(), &VideoPool::changed);
    EXPECT_TRUE(main.display.invoke("mediaReset").isSuccess());
    EXPECT_TRUE(runUntil([&] { return recovered.count() > 0; }));

    // An error answer to the screen list empties it.
    main.display.answer = [](const ui::MethodCall&) { return MethodReply::failure("gone"); };
    // The host only says that its screens changed; the channel then asks for the list again. This
    // call succeeds even though that later listing fails, so the empty list has to be waited for.
    EXPECT_TRUE(main.display.invoke("displaysChanged").isSuccess());
    EXPECT_TRUE(runUntil([&] { return display->screens().empty(); }));
}

TEST(DisplayChannelOfMain, ErrorAnswersReachTheCallerAndMissingHandlersDoNot) {
    MainEngine main;
    main.start();
    const auto display = main.container().read(displayProvider);
    // Covers three kinds of answer: an error, a success, and no handler for anything else. Only
    // the error may come out of the awaited future.
    main.display.answer = [](const ui::MethodCall& call) {
        if (call.method == "openOutput") return MethodReply::failure("busy", "no window");
        if (call.method == "setScene") return MethodReply::success();
        return MethodReply::notImplemented();
    };
    try {
        brivon::testing::await(display->openOutput("out-1"));
        ADD_FAILURE() << "the error answer was lost";
    } catch (const ui::MethodCallFailed& failed) {
        EXPECT_EQ(failed.error().code, "busy");
    }
    // The host answers notImplemented here, which ends the call quietly instead of throwing.
    EXPECT_NO_THROW(brivon::testing::await(display->closeOutput("out-1")));

    const OutputStatePtr state = OutputState::make({.scene = Scene::defaultScene(), .mode = OutputMode::blackout});
    brivon::testing::await(display->sendOutput("out-2", *state));
    const auto sent = main.display.callsOf("setScene");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].arguments.value("outputId").asString(), "out-2");
    EXPECT_EQ(sent[0].arguments.value("json").asString(), QString::fromUtf8(encodeJson(state->toJson())));
    // Asked at creation with the opposite of the (off) wireless mirroring.
    EXPECT_EQ(main.display.callsOf("setExternalEnabled").at(0).arguments.value("enabled").asBool(), true);
}

TEST_F(DisplayChannelAlone, ConnectedOutputsAreLabelledForUsageStatistics) {
    host.answer = [](const ui::MethodCall&) {
        return MethodReply::success(ChannelValue::List{screen("a", "Studio", 1920, 1080, 2)});
    };
    create();
    // The report carries no name. "Studio" in the label comes from the listed screen of the same
    // size and scale, while the 1280x720 output matches no listed screen and is labelled by size
    // alone.
    host.invoke("displayConnected", ChannelValue::Map{{"width", 1920.0}, {"height", 1080.0}, {"scale", 2.0}});
    host.invoke("displayConnected", ChannelValue::Map{{"outputId", "out-2"}, {"width", 1280.0}, {"height", 720.0}});
    // Usage labels give pixels, 1920x1080 at scale 2 being 3840x2160, whereas toString() below
    // keeps the reported size and adds the scale.
    EXPECT_EQ(analytics->displays, (QStringList{"3840x2160 Studio", "1280x720"}));
    EXPECT_EQ(channel->connected().find("out-1")->toString(), "1920x1080 @2.00x");

    channel->openOutput("out-1");
    channel->openOutput("out-2", QStringLiteral("Studio"));
    // Opening without a display id is recorded with "window" true, and opening on a given display
    // with false. Both events are there before the host has been waited for.
    EXPECT_EQ(analytics->events, (QStringList{"output.open 1", "output.open 0"}));
    ASSERT_TRUE(host.waitForCall("openOutput", 2));
    EXPECT_FALSE(host.callsOf("openOutput")[0].arguments.contains("displayId"));
    EXPECT_EQ(host.callsOf("openOutput")[1].arguments.value("displayId").asString(), "Studio");
}

TEST_F(DisplayChannelAlone, ConnectedNetworkOutputsWinOverTheHostsReports) {
    create();
    host.invoke("displayConnected", ChannelValue::Map{{"width", 1920.0}, {"height", 1080.0}});
    host.invoke("displayConnected", ChannelValue::Map{{"outputId", "out-2"}, {"width", 800.0}, {"height", 600.0}});
    EXPECT_FALSE(channel->isOutputConnected("out-4"));

    auto net = std::make_shared<FixedNetOutputs>();
    // out-1 is also reported by the host, out-3 is a link that is down, and out-4 is known from
    // the network alone.
    net->links = {{"out-1", "Palco", true}, {"out-3", "Hall", false}, {"out-4", "Foyer", true}};
    channel->setNetOutputs(net);
    QSignalSpy changes(channel.get(), &DisplayChannel::changed);
    emit net->changed();
    // One signal from the network outputs gives exactly one from the channel.
    EXPECT_EQ(changes.count(), 1);

    const DisplayChannel::Connected connected = channel->connected();
    // The three are out-1 and out-4 from the network and out-2 from the host; the unconnected
    // out-3 is left out.
    ASSERT_EQ(connected.size(), 3u);
    // The network entry replaces the host's 1920 by 1080 report as a whole. Its size is 0 by 0,
    // and for such an entry toString() gives just the name.
    EXPECT_EQ(*connected.find("out-1"), (ExternalDisplayInfo{.width = 0, .height = 0, .scale = 1, .name = "Palco"}));
    EXPECT_EQ(connected.find("out-2")->width, 800.0);
    EXPECT_EQ(connected.find("out-4")->toString(), "Foyer");
    EXPECT_FALSE(channel->isOutputConnected("out-3"));
    EXPECT_TRUE(channel->isOutputConnected("out-4"));
}

TEST(DisplayChannelWithoutHost, ListsNothingAndIgnoresEveryCall) {
    // No host channel is attached to this engine, so the calls below find no handler. They must
    // still finish without throwing and leave the lists empty.
    ui::UiEngine engine{QStringLiteral("alone"), {}};
    DisplayChannel channel(engine.appMessenger(), {}, std::make_shared<Analytics>(),
                           [] { return lookupAppLocalizations(QStringLiteral("en")); });
    EXPECT_NO_THROW(brivon::testing::await(channel.refreshDisplays()));
    EXPECT_TRUE(channel.screens().empty());
    EXPECT_NO_THROW(brivon::testing::await(channel.openOutput("out-1")));
    EXPECT_NO_THROW(brivon::testing::await(channel.sendOutput("out-1", *OutputState::empty(OutputMode::normal))));
    EXPECT_FALSE(channel.isConnected());
    EXPECT_EQ(channel.display(), std::nullopt);
}

TEST_F(DisplayChannelAlone, ARefreshEndsWithAnErrorWhenTheChannelGoesFirst) {
    create();
    // The listing made by create() has already been answered, so this is a second one. The channel
    // is destroyed before the event loop runs again, and the future must still finish or its
    // caller would wait forever.
    QFuture<void> refresh = channel->refreshDisplays();
    channel.reset();
    ASSERT_TRUE(runUntil([&] { return refresh.isFinished(); }));
    // Failed, not merely cancelled.
    EXPECT_THROW(refresh.waitForFinished(), std::runtime_error);
}
