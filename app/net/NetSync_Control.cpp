/*
 * Applies what a station sends to a control. The first scene received with no project open starts
 * the remote session; later scenes, playback, mode and master then follow the station, each
 * applied inside apply() so that it is not sent back. The session ends when the station closes its
 * project or the connection drops, and the local show returns to the default scene. Media of
 * received scenes goes through stationMedia_, which exists only while connected.
 */
#include "NetSync.h"

#include "CounterNotifier.h"
#include "MediaSync.h"
#include "NetMsg.h"
#include "RemoteSession.h"
#include "StationClient.h"
#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SharedVideoPool.h"
#include "l10n/L10n.h"
#include "model/SceneJsonReader.h"
#include "project/CurrentProjectNotifier.h"
#include "render/VideoPool.h"
#include "state/Container.h"

#include <QDebug>

#include <cmath>

namespace brivon {

namespace {

// A playing control may be this far from the station before it is moved, since a seek at every
// small difference would make playback jump.
constexpr std::chrono::milliseconds driftTolerance{150};

}  // namespace

// An exception from reading a message stops here, so one bad message is logged and the next is
// still handled.
void NetSync::onStationMessage(const Json& message) {
    try {
        applyStationMessage(message);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[station] mensagem \"%1\" da estação ignorada: %2")
                                    .arg(NetMsg::typeOf(message), QString::fromUtf8(error.what()));
    }
}

void NetSync::applyStationMessage(const Json& message) {
    const QString type = NetMsg::typeOf(message);
    if (type == QLatin1String("scene")) {
        applyStationScene(message);
    } else if (type == QLatin1String("playback")) {
        // Without a remote session the playhead belongs to the local show, so the station must not
        // move it.
        if (container_.read(remoteSessionProvider)) applyStationPlayback(message);
    } else if (type == QLatin1String("mode")) {
        // A missing or unknown mode name falls back to normal.
        const OutputMode mode = outputModeByName(NetMsg::text(message, "mode").value_or(QString())).value_or(OutputMode::normal);
        apply([&] { container_.notifier(outputModeProvider).set(mode); });
    } else if (type == QLatin1String("master")) {
        const auto value = NetMsg::number(message, "value");
        if (!value || !std::isfinite(*value)) return;
        apply([&] { container_.notifier(masterProvider).set(*value); });
    } else if (type == QLatin1String("closed")) {
        endRemote(true);
    }
}

void NetSync::applyStationScene(const Json& message) {
    const auto found = message.find("scene");
    if (found == message.end() || !found->is_object()) return;
    const ScenePtr received = sceneFromJson(*found, container_.notifier(l10nProvider).current());
    auto& scenes = container_.notifier(sceneProvider);
    if (!container_.read(remoteSessionProvider)) {
        // A project open here is not replaced by a station's scene.
        if (project()) return;
        // The session is set before the scene is loaded, so what reacts to the load already finds
        // the session.
        container_.notifier(remoteSessionProvider)
            .set(RemoteSession{.stationName = client_->stationName(),
                               .projectName = NetMsg::text(message, "project").value_or(QString())});
        apply([&] { scenes.load(received); });
        container_.notifier(remoteOpenRequestProvider).increment();
    } else {
        apply([&] { scenes.applyRemote(received); });
    }
    syncMedia(received);
}

void NetSync::applyStationPlayback(const Json& message) {
    const std::optional<NetMsg::Playhead> playhead = NetMsg::playhead(message);
    const std::optional<Duration> time = playhead ? std::optional(playhead->time) : std::nullopt;
    // A missing or non-boolean "playing" counts as still.
    const bool playing = message.contains("playing") && message["playing"].is_boolean() && message["playing"].get<bool>();
    // While playing, time runs on and the old seeks can no longer be matched to echoes. While
    // still, an overtaken echo is dropped whole, or the playhead would jump back during a drag.
    if (playing) unechoedSeeks_.clear();
    else if (playhead && isOvertakenEcho(playhead->time, playhead->exact)) return;
    auto& playback = container_.notifier(playbackProvider);
    const PlaybackState current = playback.state();
    apply([&] {
        // The order matters: pausing first makes the seek land on a still playhead, and playing
        // last starts from the corrected time.
        if (!playing && current.playing) playback.pause();
        if (time) {
            const Duration at = playback.state().time;
            // Example while playing here at 10.000 s: a station time of 10.100 s is let run,
            // 10.200 s seeks because 200 ms is over 150. While still, one microsecond is enough.
            const Duration drift = *time > at ? *time - at : at - *time;
            // Running, a small drift is let run; still, the station's exact frame is shown here too.
            if (drift > (playing ? Duration(driftTolerance) : Duration::zero())) playback.seek(*time);
        }
        if (playing && !playback.state().playing) playback.play();
    });
}

void NetSync::onClientChanged() {
    if (disposed_) return;
    const bool connected = client_->status() == ClientStatus::connected;
    if (!connected && container_.read(remoteSessionProvider)) endRemote();
    if (!connected) {
        stationMedia_.reset();
    } else if (!stationMedia_) {
        // Made once per connection. Without a media store none is made, and the next client change
        // tries again.
        if (const auto store = mediaStore()) stationMedia_ = std::make_unique<MediaSync>(client_->httpBase(), store);
    }
}

void NetSync::endRemote(bool closedByStation) {
    // The station's "closed" and the disconnect after it both lead here; the second finds no
    // session and changes nothing.
    if (!container_.read(remoteSessionProvider)) return;
    container_.notifier(remoteSessionProvider).set(std::nullopt);
    unechoedSeeks_.clear();
    apply([&] {
        container_.notifier(playbackProvider).stop();
        container_.notifier(sceneProvider).load(Scene::defaultScene());
    });
    // The editor left open would edit a scene that goes nowhere.
    if (closedByStation) container_.notifier(remoteClosedProvider).increment();
}

void NetSync::syncMedia(const ScenePtr& received) {
    if (!stationMedia_) return;
    const QPointer<NetSync> self = this;
    stationMedia_->ensure(*received, [self, received] {
        if (self && !self->disposed_) self->refreshMedia(received);
    });
}

void NetSync::refreshMedia(const ScenePtr& received) {
    static_cast<void>(container_.read(videoPoolProvider)->recover());
    // Applies the scene as it is now, not the received one, so edits made while the media was on
    // its way are kept.
    apply([&] { container_.notifier(sceneProvider).applyRemote(scene()); });
    // Passes no callback this time, so the call does not lead back here in a loop.
    if (stationMedia_) stationMedia_->ensure(*received);
}

}  // namespace brivon
