#pragma once

#include "../net/StationTestSupport.h"

#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "l10n/L10n.h"
#include "media/MediaStoreNotifier.h"
#include "net/CounterNotifier.h"
#include "net/NetSync.h"
#include "net/RemoteSession.h"
#include "net/StationClient.h"
#include "net/StationServer.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "settings/PreferenceStore.h"
#include "state/Container.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace brivon::testing {

// One UI engine as the app runs it: its own container, media root, preferences, station server
// (loopback only, no DNS-SD) and station client, with the station service alive.
class SyncEngine {
public:
    // `more` replaces or adds holders of this engine (a camera, a camera link).
    explicit SyncEngine(std::vector<state::Override> more = {}) : container_(overrides(std::move(more))) {
        QDir().mkpath(dir_.filePath("documents"));
        await(container_.notifier(mediaStoreProvider).init());
        sync_ = container_.listen(netSyncProvider, [](const auto&) {});
    }

    state::Container& container() { return container_; }
    std::shared_ptr<StationServer> server() { return container_.read(stationServerProvider); }
    std::shared_ptr<StationClient> client() { return container_.read(stationClientProvider); }
    SceneNotifier& editor() { return container_.notifier(sceneProvider); }
    ScenePtr scene() { return container_.read(sceneProvider); }
    PlaybackNotifier& playback() { return container_.notifier(playbackProvider); }
    std::optional<RemoteSession> session() { return container_.read(remoteSessionProvider); }
    QString mediaRoot() const { return dir_.filePath("documents"); }

    // A new project opened in the editor, and the station started with the code.
    void openStation(const QString& project = QStringLiteral("Show"), const QString& code = QStringLiteral("1234")) {
        const ProjectPtr created = await(container_.read(projectStoreProvider)->create(project));
        await(container_.notifier(currentProjectProvider).open(created->id));
        server()->start(QStringLiteral("Palco"), false, code);
        ASSERT_TRUE(runUntil([&] { return server()->isRunning(); }));
    }
    void connectTo(SyncEngine& station, PeerRole role = PeerRole::control, const QString& code = QStringLiteral("1234")) {
        await(client()->connect(code, "127.0.0.1", "Mesa", station.server()->port(), role));
        ASSERT_TRUE(runUntil([&] { return client()->status() != ClientStatus::connecting; }));
        ASSERT_EQ(client()->status(), ClientStatus::connected);
    }

private:
    // Station and control share one event loop: on a busy machine a connection, its hello and its
    // welcome may take far longer than a real network's, so their deadlines only bound a hang.
    static StationTimings syncTimings() {
        StationTimings timings = fastTimings();
        timings.helloDeadline = hangBound;
        timings.connectTimeout = hangBound;
        timings.welcomeWait = hangBound;
        return timings;
    }

    std::vector<state::Override> overrides(std::vector<state::Override> more) {
        std::vector<state::Override> all{
            mediaRootProvider.overrideWithValue(dir_.filePath("documents")),
            preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(dir_.filePath("preferences.ini"))),
            stationServerProvider.overrideWith([](state::Ref&) { return loopbackServer(syncTimings()); }),
            assetServerProvider.overrideWith([](state::Ref&) { return loopbackServer(syncTimings()); }),
            stationClientProvider.overrideWith([this](state::Ref&) {
                return StationClient::make({.l10n = [this] { return container_.read(l10nProvider); }, .timings = syncTimings()});
            })};
        // The first override of a holder counts.
        more.insert(more.end(), std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
        return more;
    }

    QTemporaryDir dir_;
    state::Container container_;
    state::Subscription sync_;
};

// The ids of a scene's layers, bottom first.
inline std::vector<QString> layerIds(const ScenePtr& scene) {
    std::vector<QString> ids;
    for (const QuadMappingPtr& layer : scene->mappings) ids.push_back(layer->id);
    return ids;
}

}  // namespace brivon::testing
