// The quick-projection wizard's projector step on a desk whose first output goes to a station: a
// real station engine on loopback (its server and station synchronisation in a container of its
// own) and the desk's real network outputs; the host's display channel is played by the test.
#include "PickerTestSupport.h"

#include "show/OutputModeNotifier.h"
#include "model/OutputState.h"
#include "net/NetSync.h"
#include "net/RenderStateNotifier.h"
#include "net/StationClient.h"
#include "net/StationNetOutputs.h"
#include "net/StationServer.h"
#include "platform/HostMessenger.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "settings/PreferenceStore.h"
#include "settings/screen/SettingsTile.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"
#include "widgets/SnackBar.h"
#include "wizard/SimpleWizardScreen.h"
#include "wizard/WizardProjectorStep.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace brivon;
using namespace brivon::testing;

namespace {

const QString code = QStringLiteral("4821");
const QString turnOn = QStringLiteral("Turn on projector");
const QString turnOff = QStringLiteral("Projecting the pattern · Turn off");

// Short pauses, and deadlines that only bound a hang: desk and station share one event loop.
StationTimings timings() {
    StationTimings t;
    t.helloDeadline = hangBound;
    t.requestHeadDeadline = hangBound;
    t.connectTimeout = hangBound;
    t.welcomeWait = hangBound;
    t.closeWait = std::chrono::milliseconds(300);
    t.welcomePoll = std::chrono::milliseconds(10);
    t.pingInterval = std::chrono::milliseconds(200);
    t.retryDelay = std::chrono::milliseconds(100);
    return t;
}

std::shared_ptr<StationServer> loopback(quint16 port = 0) {
    return std::make_shared<StationServer>(
        StationServer::Services{.timings = timings(), .listenAddress = QHostAddress::LocalHost, .announcedPort = port});
}

// A free TCP port on loopback (free when asked, at least).
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Another computer running as a station on that port: what a desk sends reaches its render state.
class StationEngine {
public:
    explicit StationEngine(quint16 port)
        : container_({mediaRootProvider.overrideWithValue(dir_.filePath("documents")),
                      preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(dir_.filePath("preferences.ini"))),
                      stationServerProvider.overrideWith([port](state::Ref&) { return loopback(port); })}) {
        QDir().mkpath(dir_.filePath("documents"));
        sync_ = container_.listen(netSyncProvider, [](const auto&) {});
        // Without DNS-SD nothing is announced; the port stays the same when it starts again.
        container_.read(stationServerProvider)->start(QStringLiteral("Palco"), true, code);
    }
    ~StationEngine() { container_.read(stationServerProvider)->stop(); }

    // The mode of what it shows; none before a desk sent anything.
    std::optional<OutputMode> shownMode() {
        const OutputStatePtr shown = container_.read(renderStateProvider);
        return shown ? std::optional(shown->mode) : std::nullopt;
    }

private:
    QTemporaryDir dir_;
    state::Container container_;
    state::Subscription sync_;
};

// Made before the desk's container that talks to it.
struct DeskHost {
    ui::UiEngine engine{QStringLiteral("wizard-station"), {}};
    std::shared_ptr<StationServer> assets = loopback();
    std::shared_ptr<StationNetOutputs> outputs = std::make_shared<StationNetOutputs>(StationNetOutputs::Services{
        .assetServer = assets,
        .deviceName = [] { return QStringLiteral("Mesa"); },
        .discovered = [] { return std::vector<FoundStation>{}; },
        .makeClient = [] { return StationClient::make({.timings = timings()}); },
        .timings = timings()});
};

class WizardStation : protected DeskHost, public MediaFixture {
protected:
    WizardStation()
        : MediaFixture({hostMessengerProvider.overrideWithValue(engine.appMessenger()),
                        netOutputsProvider.overrideWithValue(std::shared_ptr<NetOutputs>(outputs))}),
          display_(QStringLiteral("app.brivon/display"), engine.hostMessenger()) {
        // A host with no screen of its own: an output opens as a window and says so.
        display_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) {
            if (call.method == "listDisplays") return respond.success(ui::ChannelValue::List{});
            const QString output = call.arguments.value("outputId").asString().value_or("out-1");
            if (call.method == "openOutput") {
                opened << output;
                display_.invokeMethod("displayConnected",
                                      ui::ChannelValue::Map{{"outputId", output}, {"width", 1280.0}, {"height", 720.0}}, {});
            } else if (call.method == "closeOutput") {
                closed << output;
                display_.invokeMethod("displayDisconnected", ui::ChannelValue::Map{{"outputId", output}}, {});
            }
            respond.success();
        });
        host.resize(1280, 800);
    }

    ~WizardStation() override { outputs->dispose(); }

    // Output 1 sent to the station on that port, as the editor's projectors dialog does.
    void sendFirstOutputTo(quint16 port) {
        const FoundStation entry{.name = "Palco", .host = "127.0.0.1", .port = port};
        ASSERT_EQ(await(outputs->connect("out-1", entry, code, true)), std::nullopt);
        ASSERT_TRUE(outputs->isConnected("out-1"));
    }

    SimpleWizardScreen* openWizard() {
        const ProjectPtr project = await(container.read(projectStoreProvider)->create("Quick projection 1"));
        await(container.notifier(currentProjectProvider).open(project->id));
        auto* page = new SimpleWizardScreen(container, std::make_shared<std::optional<QString>>(), &host);
        page->resize(host.size());
        showHost();
        page->show();
        drainEvents();
        return page;
    }

    static QPushButton* power(SimpleWizardScreen* page) { return page->projectorStep()->powerButton(); }
    static QStringList choices(SimpleWizardScreen* page) {
        QStringList titles;
        for (SettingsTile* tile : page->projectorStep()->choices()) titles << tile->accessibleName();
        return titles;
    }
    // Saves the page at the window's usual size and a narrow one when BRIVON_SCREENSHOT_DIR names
    // a folder, to look at.
    void shoot(SimpleWizardScreen* page, const QString& name) {
        const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        for (const int width : {1280, 480}) {
            page->resize(width, 800);
            drainEvents();
            page->grab().save(QStringLiteral("%1/wizard-station-%2-%3.png").arg(folder, name).arg(width));
        }
        page->resize(host.size());
        drainEvents();
    }

    // The choice with the tick.
    static QString ticked(SimpleWizardScreen* page) {
        const auto& tiles = page->projectorStep()->choices();
        const int index = page->projectorStep()->tickedIndex();
        return index >= 0 && index < int(tiles.size()) ? tiles[index]->accessibleName() : QString();
    }
    static SettingsTile* choice(SimpleWizardScreen* page, const QString& title) {
        for (SettingsTile* tile : page->projectorStep()->choices())
            if (tile->accessibleName() == title) return tile;
        ADD_FAILURE() << "no choice " << title.toStdString();
        return nullptr;
    }

    QStringList opened;
    QStringList closed;
    ui::MethodChannel display_;
};

}  // namespace

TEST_F(WizardStation, TheStationChoiceSaysProjectingOnlyOnceTheStationHasThePattern) {
    const quint16 port = freePort();
    auto station = std::make_optional<StationEngine>(port);
    sendFirstOutputTo(port);
    SimpleWizardScreen* page = openWizard();
    ASSERT_TRUE(runUntil([&] { return station->shownMode() == OutputMode::normal; }));

    // The station Output 1 goes to is offered and chosen; it shows no pattern, so nothing says so.
    EXPECT_EQ(choices(page), (QStringList{"Separate window", "Palco · connected"}));
    EXPECT_EQ(ticked(page), "Palco · connected");
    EXPECT_EQ(power(page)->text(), turnOn);
    EXPECT_EQ(page->nextButton()->text(), "Continue");
    shoot(page, "off");

    // With the station gone, turning on changes the mode but shows the pattern nowhere.
    station.reset();
    ASSERT_TRUE(runUntil([&] { return !outputs->isConnected("out-1"); }));
    EXPECT_EQ(choices(page), (QStringList{"Separate window", "Palco (offline)"}));
    QSignalSpy told(page->findChild<SnackBar*>(), &SnackBar::shown);
    click(power(page));
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::testPattern);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.front().front().toString(), "The Station did not respond. Check the Wi-Fi and the address.");
    drainEvents();
    EXPECT_EQ(power(page)->text(), turnOn);
    shoot(page, "offline");

    // Back, the station gets the pattern as the link connects again: then, and only then, the
    // step says it is projected.
    station.emplace(port);
    ASSERT_TRUE(runUntil([&] { return power(page)->text() == turnOff; }));
    EXPECT_EQ(station->shownMode(), OutputMode::testPattern);
    shoot(page, "projecting");

    // Turning off keeps the link and takes the pattern off the station.
    click(power(page));
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::normal);
    EXPECT_EQ(power(page)->text(), turnOn);
    ASSERT_TRUE(runUntil([&] { return station->shownMode() == OutputMode::normal; }));
    drainEvents();
    EXPECT_EQ(power(page)->text(), turnOn);
    EXPECT_TRUE(outputs->isConnected("out-1"));
}

TEST_F(WizardStation, ASeparateWindowIsProjectingOnlyWhileItIsOpen) {
    const quint16 port = freePort();
    StationEngine station(port);
    sendFirstOutputTo(port);
    SimpleWizardScreen* page = openWizard();
    click(power(page));
    ASSERT_TRUE(runUntil([&] { return power(page)->text() == turnOff; }));

    // The station shows the pattern, but no window on this computer does.
    click(choice(page, "Separate window"));
    EXPECT_EQ(ticked(page), "Separate window");
    EXPECT_EQ(power(page)->text(), turnOn);
    click(power(page));
    ASSERT_TRUE(runUntil([&] { return power(page)->text() == turnOff; }));
    EXPECT_EQ(opened, QStringList{"out-1"});
    click(power(page));
    ASSERT_TRUE(runUntil([&] { return power(page)->text() == turnOn; }));
    EXPECT_EQ(closed, QStringList{"out-1"});
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::testPattern) << "closing leaves the mode";

    // Chosen again, the station still shows it.
    click(choice(page, "Palco · connected"));
    EXPECT_EQ(power(page)->text(), turnOff);
    EXPECT_EQ(station.shownMode(), OutputMode::testPattern);
}
