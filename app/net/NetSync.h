#pragma once

#include "Peer.h"
#include "show/PlaybackState.h"
#include "model/Json.h"
#include "model/OutputState.h"
#include "model/Scene.h"
#include "project/Project.h"
#include "state/Provider.h"
#include "state/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon {

namespace state {
class Container;
}
class MediaSync;
class StationClient;
class StationServer;

// Gives the station protocol its meaning, for the whole run. As a station (server running, a
// project open) it serves the scene, transport, output mode and master level to its peers and
// obeys controls; as a control (a remote session on a connected client) it edits the station's
// scene and drives its transport; from desks it takes output states and renders them. It also
// starts and stops the station server and the OSC receiver as the settings ask.
class NetSync : public QObject {
    Q_OBJECT

public:
    // A control's scene edits within this window reach the station as one message.
    static constexpr std::chrono::milliseconds coalesceWindow{33};

    explicit NetSync(state::Container& container, QObject* parent = nullptr);
    ~NetSync() override;

    // Stops the coalescing timer and stops listening to the client; the server callbacks and the
    // settings hooks stay, and do nothing from then on.
    void dispose();

    // "transport" {"action", "time" in whole ms, "timeMicros"} to the station while connected.
    void sendTransport(const QString& action, Duration time);
    void reportStillMove();
    void sendStillPlayback();
    // Whether a still time from the station only repeats a seek of this end's that later ones
    // have overtaken. Not `exact`: the station's time is known only to the millisecond.
    bool isOvertakenEcho(Duration time, bool exact);

private:
    // Runs an action with the echo guard set, so local listeners ignore what it changes.
    void apply(const std::function<void()>& action);
    bool isStation() const;
    bool isControl() const;
    std::shared_ptr<StationServer> server() const;
    ProjectPtr project() const;
    ScenePtr scene() const;
    std::shared_ptr<const class MediaStore> mediaStore() const;
    // The fields of the station's "scene" (with the open project's name), "playback" and "mode".
    Json sceneFields(const Project& open) const;
    static Json playbackFields(const PlaybackState& playback);
    static Json modeFields(OutputMode mode);

    // Settings hooks.
    void onStationChanged(bool enabled);
    void onOscChanged(bool enabled, int port);

    // Local changes (NetSync.cpp).
    void onLocalProject(const ProjectPtr& project);
    void onLocalScene(const ScenePtr& scene);
    void onLocalPlayback(const PlaybackState& previous, const PlaybackState& next);
    void onLocalMode();
    void onLocalMaster();
    void flushPendingScene();
    void autoConnectOutputs();

    // Station side (NetSync_Station.cpp).
    void onPeerJoined(const PeerPtr& peer);
    void onPeerMessage(const PeerPtr& peer, const Json& message);
    void applyPeerMessage(const PeerPtr& peer, const Json& message);
    void applyTransport(const Json& message);
    void onMasterMessage(const PeerPtr& peer, const Json& message);
    void onPeerLeft(const PeerPtr& peer);

    // Control side (NetSync_Control.cpp).
    void onStationMessage(const Json& message);
    void applyStationMessage(const Json& message);
    void applyStationScene(const Json& message);
    void applyStationPlayback(const Json& message);
    void onClientChanged();
    // `closedByStation`: the station closed its project, and the remote screen is asked back.
    void endRemote(bool closedByStation = false);
    void syncMedia(const ScenePtr& scene);
    void refreshMedia(const ScenePtr& scene);

    state::Container& container_;
    std::shared_ptr<StationClient> client_;
    bool applying_ = false;
    bool disposed_ = false;

    PeerPtr desk_;
    std::unique_ptr<MediaSync> deskMedia_;
    std::unique_ptr<MediaSync> stationMedia_;

    QTimer coalesce_;
    ScenePtr pendingScene_;

    // While still, moves of the playhead go out at most once a frame; the last one always goes.
    QTimer stillMoves_;
    bool stillMovePending_ = false;
    // The control's still seeks the station has not echoed yet, oldest first.
    std::deque<Duration> unechoedSeeks_;

    // On the editor clock; none before the first broadcast.
    std::optional<Duration> lastPlaybackBroadcast_;
    std::optional<QString> lastProjectId_;

    std::vector<state::Subscription> subscriptions_;
};

extern const state::Provider<std::shared_ptr<NetSync>> netSyncProvider;

}  // namespace brivon
