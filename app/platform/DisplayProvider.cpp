/*
 * Builds the display channel and ties it to the settings, the station server, the network outputs
 * and the video pool. The callbacks given to the settings and the server hold weak pointers, so
 * they keep neither the channel nor the scene memory alive. Those the channel holds look their
 * providers up in the container when they run. Disposal takes back the settings callback and the
 * link to the network outputs.
 */
#include "DisplayProvider.h"

#include "HostMessenger.h"
#include "analytics/Analytics.h"
#include "show/SceneSync.h"
#include "show/SharedVideoPool.h"
#include "l10n/L10n.h"
#include "media/MediaStoreNotifier.h"
#include "net/NetOutputs.h"
#include "net/StationServer.h"
#include "render/VideoPool.h"
#include "settings/SettingsNotifier.h"

namespace brivon {

const state::Provider<std::shared_ptr<DisplayChannel>> displayProvider{
    "display", [](state::Ref& ref) {
        state::Container& container = ref.container();
        const auto store = ref.read(mediaStoreProvider);
        auto channel = std::make_shared<DisplayChannel>(ref.read(hostMessengerProvider),
                                                        store ? store->root() : QString(), ref.read(analyticsProvider),
                                                        [&container] { return container.read(l10nProvider); });
        channel->setOnMediaReset([&container] { container.read(videoPoolProvider)->recover(); });

        SettingsNotifier& settings = ref.notifier(settingsProvider);
        // Sends the present value; the callback below sends later ones. Both negate the setting,
        // so mirroring on means external displays off.
        channel->setExternalEnabled(!settings.state().wirelessMirror);
        const std::weak_ptr<DisplayChannel> weak = channel;
        settings.setOnWirelessMirrorChanged([weak](bool mirror) {
            if (auto display = weak.lock()) display->setExternalEnabled(!mirror);
        });
        // A newly paired peer gets every output's last state, changed since or not.
        const std::weak_ptr<SceneSyncMemory> memory = ref.read(sceneSyncMemoryProvider);
        ref.read(stationServerProvider)->setStateSnapshot([memory] {
            const auto sent = memory.lock();
            // Once the memory is gone, the peer gets an empty snapshot.
            return sent ? sent->lastSentPerOutput : OrderedMap<QString>();
        });
        channel->setNetOutputs(ref.read(netOutputsProvider));
        ref.onDispose([weak, &settings] {
            settings.setOnWirelessMirrorChanged({});
            // The channel may already be gone at disposal, hence the check.
            if (auto display = weak.lock()) display->setNetOutputs(nullptr);
        });
        return channel;
    }};

}  // namespace brivon
