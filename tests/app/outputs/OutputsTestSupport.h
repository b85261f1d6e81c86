/*
 * Builds one provider container in which network outputs, DNS-SD, preferences, secure storage and
 * the clock are replaced, and a host widget for the controls under test. A test changes the world
 * from outside in three ways: display.invoke() for host events, net->link() for network links, and
 * dnsSd->appear() for stations found. ScriptedNetOutputs emits changed() after each change it
 * makes so that listeners read it again, while AnnouncedDnsSd can report a station only after
 * something has begun to browse.
 */
#pragma once

// The output controls and dialogs over a real UI engine whose host end a test plays, with network
// outputs whose links and answers the test sets.
#include "../panels/PanelsTestSupport.h"
#include "../platform/HostSide.h"

#include "show/EditorClock.h"
#include "show/SceneNotifier.h"
#include "net/DnsSd.h"
#include "net/NetOutputs.h"
#include "net/StationProtocol.h"
#include "platform/HostMessenger.h"
#include "settings/PreferenceStore.h"
#include "storage/SecureStore.h"
#include "uiengine/UiEngine.h"

#include <QTemporaryDir>

#include <deque>
#include <map>

namespace brivon::testing {

// Links, connections and remembered stations as the test sets them; `connect` answers with the
// next scripted result (success when none is left) and links the output on success.
class ScriptedNetOutputs : public NetOutputs {
public:
    // What connect() was asked to do, kept whether it succeeded or not. Its last argument is not
    // recorded.
    struct Call {
        QString outputId;
        FoundStation station;
        QString code;
    };

    std::vector<Call> calls;
    // A value is the error to answer with and std::nullopt is success. With one error queued, the
    // first connect() fails and the second, finding the queue empty, succeeds.
    std::deque<std::optional<QString>> results;
    // A map, so outputIds() and connectedOutputIds() list the ids in sorted order, not in the
    // order they were linked.
    std::map<QString, FoundStation> links;
    // Kept apart from `links` because an output may be linked to a station without being connected
    // to it.
    QSet<QString> connectedIds;
    std::vector<KnownStation> remembered;
    std::vector<QString> closed;

    // Passing false does not take out an id that is already connected; close() does that.
    void link(const QString& outputId, const FoundStation& station, bool connected) {
        links[outputId] = station;
        if (connected) connectedIds.insert(outputId);
        emit changed();
    }

    std::vector<QString> outputIds() const override {
        std::vector<QString> ids;
        for (const auto& [id, station] : links) ids.push_back(id);
        return ids;
    }
    // Walks the links, so an id without a link is left out even if it is in connectedIds.
    std::vector<QString> connectedOutputIds() const override {
        std::vector<QString> ids;
        for (const auto& [id, station] : links)
            if (connectedIds.contains(id)) ids.push_back(id);
        return ids;
    }
    bool isConnected(const QString& outputId) const override { return connectedIds.contains(outputId); }
    std::optional<QString> stationName(const QString& outputId) const override {
        if (const auto station = stationOf(outputId)) return station->name;
        return std::nullopt;
    }
    std::optional<FoundStation> stationOf(const QString& outputId) const override {
        const auto found = links.find(outputId);
        if (found == links.end()) return std::nullopt;
        return found->second;
    }
    bool needsNewCode(const QString&) const override { return false; }
    std::optional<QString> receivedState(const QString&) const override { return std::nullopt; }
    // On success the link is stored and changed() emitted before the caller receives the future,
    // which is already finished. An error leaves the links as they were.
    QFuture<std::optional<QString>> connect(const QString& outputId, const FoundStation& station, const QString& code,
                                            bool) override {
        calls.push_back({outputId, station, code});
        std::optional<QString> result;
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        if (!result) link(outputId, station, true);
        return QtFuture::makeReadyFuture(result);
    }
    // Ends the connection but keeps the link, so stationOf() still names the station afterwards.
    QFuture<void> close(const QString& outputId) override {
        closed.push_back(outputId);
        connectedIds.remove(outputId);
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    void send(const QString&, const QString&) override {}
    // Does nothing, so no output becomes connected unless the test calls link() or connect()
    // succeeds.
    QFuture<void> autoConnect(const std::vector<QString>&, const std::vector<FoundStation>&) override {
        return QtFuture::makeReadyFuture();
    }
    std::vector<KnownStation> known() const override { return remembered; }
    // Compares the record's key() with the station's id() and gives the first match.
    std::optional<KnownStation> knownFor(const FoundStation& station) const override {
        for (const KnownStation& record : remembered)
            if (record.key() == station.id()) return record;
        return std::nullopt;
    }
    QFuture<void> loadKnown() override { return QtFuture::makeReadyFuture(); }
};

// DNS-SD whose browse results the test announces.
class AnnouncedDnsSd : public DnsSd {
public:
    // Throws at once, so code that tries to announce a station gets a DnsSdError and nothing is
    // sent out.
    std::unique_ptr<DnsSdAnnouncement> announce(const ServiceRecord&, std::function<void(const QString&)>) override {
        throw DnsSdError("[station] sem anúncios neste teste");
    }
    // The handlers stay in this object, not in the browse it returns. A later browse replaces
    // them, so appear() reaches the latest one.
    std::unique_ptr<DnsSdBrowse> browse(const QString&, DnsSdBrowseHandlers handlers) override {
        handlers_ = std::move(handlers);
        return std::make_unique<DnsSdBrowse>();
    }
    // A station as another device announces it.
    void appear(const QString& name, const QString& host, quint16 port, const QString& id = {},
                const QString& instance = {}) {
        ASSERT_TRUE(handlers_.resolved) << "nobody browses";
        TxtEntries txt{{"ver", "1"}, {"name", name}, {"cam", "0"}};
        // Without an id the TXT record has no "id" entry at all, not an empty one.
        if (!id.isEmpty()) txt.emplace_back("id", id);
        // The instance name falls back to the display name; passing `instance` lets the two
        // differ.
        handlers_.resolved(ResolvedService{.instanceName = station::instancePrefix + (instance.isEmpty() ? name : instance),
                                           .addresses = {host},
                                           .port = port,
                                           .txt = txt});
    }

private:
    DnsSdBrowseHandlers handlers_;
};

// The members' order matters: each is built from those above it and destroyed before them.
class OutputsFixture : public ::testing::Test {
protected:
    OutputsFixture() {
        // The language is set in the container and on the host widget before a test creates any
        // control, so their first texts are already English.
        container.notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
        LocalizationScope::install(host, lookupAppLocalizations("en"));
        buildBrivonTheme().applyTo(host);
        host.resize(900, 700);
    }

    // Called after the controls have been added to `host`; the drained events let them be laid out
    // before a test clicks or measures.
    void showHost() {
        host.show();
        drainEvents();
    }
    SceneNotifier& controller() { return container.notifier(sceneProvider); }
    ScenePtr scene() { return container.read(sceneProvider); }
    // The host reports the output as open in a window of that size.
    void hostOpened(const QString& outputId, double width = 1280, double height = 720) {
        display.invoke("displayConnected", ui::ChannelValue::Map{{"outputId", outputId}, {"width", width}, {"height", height}, {"scale", 1.0}});
    }

    QTemporaryDir folder;
    ui::UiEngine engine{QStringLiteral("main"), {}};
    HostMethodChannel display{engine.hostMessenger(), QStringLiteral("app.brivon/display")};
    // The container holds the same object, so what a test scripts here is what the widgets see.
    std::shared_ptr<ScriptedNetOutputs> net = std::make_shared<ScriptedNetOutputs>();
    std::shared_ptr<AnnouncedDnsSd> dnsSd = std::make_shared<AnnouncedDnsSd>();
    // Comes after the engine, the folder and the fakes because its overrides take their values
    // from them. The secure store is overridden with null.
    state::Container container{
        {hostMessengerProvider.overrideWithValue(engine.appMessenger()),
         preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder.filePath("preferences.ini"))),
         dnsSdProvider.overrideWithValue(dnsSd), netOutputsProvider.overrideWithValue(net),
         secureStoreProvider.overrideWithValue(nullptr),
         editorClockProvider.overrideWithValue(std::make_shared<FakeClock>())}};
    // Declared last and so destroyed first, together with its child widgets, while the container
    // they were given still exists.
    QWidget host;
};

}  // namespace brivon::testing
