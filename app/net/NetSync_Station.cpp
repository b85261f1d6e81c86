/*
 * Handles the peers of this end's station server. A joining peer gets the whole current show.
 * Messages are sorted by type and role: camera requests go to the camera service, a desk's states
 * are rendered, and a control's edits are applied and relayed. Scene, mode and master are applied
 * inside apply() and therefore broadcast by hand, while transport runs outside it and lets the
 * local playback listener inform the peers. The desk being rendered is remembered in desk_, and
 * its leaving clears the picture's state.
 */
#include "NetSync.h"

#include "CounterNotifier.h"
#include "MediaSync.h"
#include "NetMsg.h"
#include "RenderInfo.h"
#include "RenderStateNotifier.h"
#include "StationServer.h"
#include "camera/CameraService.h"
#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "l10n/L10n.h"
#include "model/SceneJsonReader.h"
#include "model/SceneJsonWriter.h"
#include "platform/DisplayChannel.h"
#include "platform/DisplayProvider.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Container.h"

#include <QDebug>

#include <cmath>

namespace brivon {

void NetSync::onPeerJoined(const PeerPtr& peer) {
    const ProjectPtr open = project();
    // With no project there is nothing to serve; opening one later broadcasts its scene from
    // onLocalProject().
    if (!open) return;
    const auto station = server();
    // The scene goes first because a control ignores "playback" until a scene has opened its
    // remote session.
    station->send(peer, QStringLiteral("scene"), sceneFields(*open));
    station->send(peer, QStringLiteral("playback"), playbackFields(container_.read(playbackProvider)));
    station->send(peer, QStringLiteral("mode"), modeFields(container_.read(outputModeProvider)));
    station->send(peer, QStringLiteral("master"), Json{{"value", container_.read(masterProvider)}});
}

void NetSync::onPeerMessage(const PeerPtr& peer, const Json& message) {
    // One bad message never ends the socket handler; it is neither applied nor relayed.
    try {
        applyPeerMessage(peer, message);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[station] mensagem \"%1\" de %2 ignorada: %3")
                                    .arg(NetMsg::typeOf(message), peer->name, QString::fromUtf8(error.what()));
    }
}

void NetSync::applyPeerMessage(const PeerPtr& peer, const Json& message) {
    const QString type = NetMsg::typeOf(message);
    // Comes before the role and project checks, so camera requests are served for either and
    // without an open project.
    if (type == QLatin1String("cameraOn") || type == QLatin1String("cameraOff") || type == QLatin1String("cameraSwitch") ||
        type == QLatin1String("snapshot")) {
        container_.read(stationCameraProvider)->handle(peer, message);
        return;
    }
    // A desk brings its own scene, so its messages are handled even when no project is open here.
    if (peer->role == PeerRole::master) {
        onMasterMessage(peer, message);
        return;
    }
    if (!project()) return;
    const auto station = server();
    if (type == QLatin1String("scene")) {
        const auto found = message.find("scene");
        if (found == message.end() || !found->is_object()) return;
        const ScenePtr received = sceneFromJson(*found, container_.notifier(l10nProvider).current());
        // Reading comes before this, so a scene that cannot be read throws before anything is
        // changed or relayed.
        apply([&] { container_.notifier(sceneProvider).applyRemote(received); });
        // The guard silenced onLocalScene(), so the relay is done here, with the JSON as it was
        // received and the sender passed along.
        station->broadcast(QStringLiteral("scene"), Json{{"scene", *found}}, peer);
    } else if (type == QLatin1String("transport")) {
        applyTransport(message);
    } else if (type == QLatin1String("mode")) {
        const OutputMode mode = outputModeByName(NetMsg::text(message, "mode").value_or(QString())).value_or(OutputMode::normal);
        apply([&] { container_.notifier(outputModeProvider).set(mode); });
        // Relays the mode that was applied, not the text received: an unknown name goes out as
        // normal.
        station->broadcast(QStringLiteral("mode"), modeFields(mode), peer);
    } else if (type == QLatin1String("master")) {
        const auto value = NetMsg::number(message, "value");
        // Rejects infinities and NaN before they reach the master level or the other peers.
        if (!value || !std::isfinite(*value)) return;
        apply([&] { container_.notifier(masterProvider).set(*value); });
        station->broadcast(QStringLiteral("master"), Json{{"value", message["value"]}}, peer);
    }
}

// A control's still seek to 1.0005 s sets the playhead here, onLocalPlayback() sees a still move
// and reports it, and the sender recognises the broadcast with isOvertakenEcho().
void NetSync::applyTransport(const Json& message) {
    // Outside the echo guard: the station's own playback broadcast reaches every peer.
    auto& playback = container_.notifier(playbackProvider);
    const QString action = NetMsg::text(message, "action").value_or(QString());
    const std::optional<NetMsg::Playhead> playhead = NetMsg::playhead(message);
    const std::optional<Duration> time = playhead ? std::optional(playhead->time) : std::nullopt;
    if (action == QLatin1String("play")) {
        // Seeks before playing, so that playback starts at the sender's position instead of
        // running briefly from the old one.
        if (time) playback.seek(*time);
        playback.play();
    } else if (action == QLatin1String("pause")) {
        // Pauses before seeking, so the time given is where the playhead stays and the move is
        // reported as a still one.
        playback.pause();
        if (time) playback.seek(*time);
    } else if (action == QLatin1String("toggle")) {
        playback.togglePlay();
    } else if (action == QLatin1String("stop")) {
        playback.stop();
    } else if (action == QLatin1String("seek")) {
        // A seek without a readable time does nothing.
        if (time) playback.seek(*time);
    } else if (action == QLatin1String("next")) {
        playback.nextMarker();
    } else if (action == QLatin1String("prev")) {
        playback.previousMarker();
    }
}

void NetSync::onMasterMessage(const PeerPtr& peer, const Json& message) {
    if (NetMsg::typeOf(message) != QLatin1String("state")) return;
    // Read from its text with the message (the station's message reader).
    const auto state = message.find("state");
    // An object is expected here, as the reader has replaced the text; anything else is dropped.
    if (state == message.end() || !state->is_object()) return;
    const OutputStatePtr received = OutputState::fromJson(*state, container_.notifier(l10nProvider).current());

    // The latest desk to send a state takes over. Its media comes from its own address, so the
    // previous desk's sync is dropped. If the desk gives no address or there is no store, states
    // are still drawn, without fetching media.
    if (peer != desk_) {
        desk_ = peer;
        deskMedia_.reset();
        const auto store = mediaStore();
        if (const auto base = peer->assetsBase(); base && store) deskMedia_ = std::make_unique<MediaSync>(*base, store);
    }
    // The id only labels the render info; it does not choose where the state is drawn.
    const QString outputId = NetMsg::text(message, "outputId").value_or(QStringLiteral("out-1"));
    container_.notifier(renderStateProvider).set(received);
    container_.notifier(renderInfoProvider).set(RenderInfo{.master = peer->name, .outputId = outputId});

    const QSizeF resolution = received->scene->resolution();
    qInfo().noquote() << QStringLiteral("[station] estado de %1: saída %2, modo %3, %4 camada(s), %5x%6")
                             .arg(peer->name, outputId, outputModeName(received->mode))
                             .arg(received->scene->mappings.size())
                             .arg(resolution.width())
                             .arg(resolution.height());

    // Every desk state is drawn on this station's own output "out-1"; a failed delivery is ignored.
    static_cast<void>(container_.read(displayProvider)->sendOutput(QStringLiteral("out-1"), *received));
    if (deskMedia_) {
        const QPointer<NetSync> self = this;
        deskMedia_->ensure(*received->scene, [self] {
            // Media that arrives after the state was drawn raises the epoch, which tells its
            // listeners that files have changed though the state has not.
            if (self && !self->disposed_) self->container_.notifier(renderMediaEpochProvider).increment();
        });
    }
}

void NetSync::onPeerLeft(const PeerPtr& peer) {
    // A desk that another one has replaced may leave without clearing the newer desk's picture.
    if (!desk_ || peer != desk_) return;
    desk_.reset();
    deskMedia_.reset();
    container_.notifier(renderStateProvider).set(nullptr);
    container_.notifier(renderInfoProvider).set(std::nullopt);
}

}  // namespace brivon
