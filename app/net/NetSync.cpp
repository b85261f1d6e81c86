/*
 * Turns local changes into station messages and connects the session to the server, the client,
 * the settings and the show's notifiers. The constructor installs the callbacks; from then on a
 * local change reaches an onLocal method, which broadcasts it when this end is a station or sends
 * it when it is a control. Changes that came from the network are made inside apply(), whose flag
 * makes the scene, playback, mode and master listeners stay quiet, so nothing is sent back as if
 * it were new. Playhead moves while still take their own path through reportStillMove(), which
 * limits their rate and remembers a control's seeks until they are echoed.
 */
#include "NetSync.h"

#include "MediaSync.h"
#include "NetMsg.h"
#include "NetOutputs.h"
#include "RemoteSession.h"
#include "StationClient.h"
#include "StationDiscovery.h"
#include "StationServer.h"
#include "show/EditorClock.h"
#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "media/MediaStoreNotifier.h"
#include "model/SceneJsonWriter.h"
#include "osc/OscServer.h"
#include "project/CurrentProjectNotifier.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace brivon {

namespace {

// While playing, a step between two playback states must be longer than this to count as a seek;
// exactly 250 ms does not.
constexpr std::chrono::milliseconds seekReportThreshold{250};
// A playing station repeats its time once more than this has passed since its last broadcast.
constexpr std::chrono::milliseconds playbackBroadcastPeriod{200};
// One frame at 30 frames a second.
constexpr std::chrono::milliseconds stillMoveInterval{33};
// Far more seeks than a drag has on its way at once.
constexpr std::size_t mostUnechoedSeeks = 64;
// How long discovery may collect stations before its list is used to link the outputs.
constexpr std::chrono::milliseconds autoConnectWait{3000};

}  // namespace

const state::Provider<std::shared_ptr<NetSync>> netSyncProvider{
    "netSync", [](state::Ref& ref) {
        auto sync = std::make_shared<NetSync>(ref.container());
        // Weak, so that the dispose hook neither keeps the object alive nor touches one already
        // gone.
        const std::weak_ptr<NetSync> weak = sync;
        ref.onDispose([weak] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return sync;
    }};

// The server's callbacks are installed before the settings are read, because
// onStationChanged(true) may start the server, and a first peer must find them in place.
NetSync::NetSync(state::Container& container, QObject* parent) : QObject(parent), container_(container) {
    const QPointer<NetSync> self = this;
    // The server, settings and client callbacks can be called after dispose(); the pointer covers
    // a deleted object and the flag one that is disposed but still held.
    auto alive = [self] { return self && !self->disposed_; };

    const auto station = server();
    // A desk's output state is a JSON text inside its message: it is read with the message, so a
    // large one is read off the main thread too, and reaches onPeerMessage as an object.
    station->setMessageReader([](const QString& text) {
        std::optional<Json> message = NetMsg::decode(text);
        if (!message || NetMsg::typeOf(*message) != QLatin1String("state")) return message;
        const std::optional<QString> state = NetMsg::text(*message, "state");
        // A "state" message without its text yields none, so it counts as unreadable and not as a
        // state with no content.
        if (!state) return std::optional<Json>();
        (*message)["state"] = decodeJson(state->toUtf8());
        return message;
    });
    station->setOnPeerMessage([self, alive](const PeerPtr& peer, const Json& message) {
        if (alive()) self->onPeerMessage(peer, message);
    });
    station->setOnPeerJoined([self, alive](const PeerPtr& peer) {
        if (alive()) self->onPeerJoined(peer);
    });
    station->setOnPeerLeft([self, alive](const PeerPtr& peer) {
        if (alive()) self->onPeerLeft(peer);
    });

    // Both servers answer "/asset" from the media store once it exists.
    subscriptions_.push_back(container_.listen(
        mediaStoreProvider,
        [this](const std::shared_ptr<const MediaStore>& store) {
            if (!store) return;
            server()->setMediaRoot(store);
            container_.read(assetServerProvider)->setMediaRoot(store);
        },
        true));

    auto& settings = container_.notifier(settingsProvider);
    settings.setOnStationChanged([self, alive](bool enabled) {
        if (alive()) self->onStationChanged(enabled);
    });
    // The hook has only just been set, so a station setting that is already on is acted on here;
    // the OSC setting below is treated the same way.
    if (settings.state().stationEnabled) onStationChanged(true);
    settings.setOnOscChanged([self, alive](bool enabled, int port) {
        if (alive()) self->onOscChanged(enabled, port);
    });
    if (settings.state().oscEnabled) onOscChanged(true, settings.state().oscPort);

    client_ = container_.read(stationClientProvider);
    client_->setOnMessage([self, alive](const Json& message) {
        if (alive()) self->onStationMessage(message);
    });
    connect(client_.get(), &StationClient::changed, this, [this] { onClientChanged(); });

    coalesce_.setSingleShot(true);
    coalesce_.setInterval(coalesceWindow);
    connect(&coalesce_, &QTimer::timeout, this, [this] { flushPendingScene(); });
    stillMoves_.setSingleShot(true);
    stillMoves_.setInterval(stillMoveInterval);
    // The flag is cleared before reporting. The timer has run out by now, so the report sends at
    // once and starts the next interval; with no move waiting, the timer stays stopped.
    connect(&stillMoves_, &QTimer::timeout, this, [this] {
        if (std::exchange(stillMovePending_, false)) reportStillMove();
    });

    // These listeners capture this without a check: they end with subscriptions_, which dispose()
    // clears and the destructor clears through it.
    subscriptions_.push_back(container_.listen(sceneProvider, [this](const ScenePtr& next) { onLocalScene(next); }));
    subscriptions_.push_back(container_.listen(
        playbackProvider, [this](const PlaybackState& previous, const PlaybackState& next) { onLocalPlayback(previous, next); }));
    subscriptions_.push_back(container_.listen(outputModeProvider, [this](OutputMode) { onLocalMode(); }));
    subscriptions_.push_back(container_.listen(masterProvider, [this](double) { onLocalMaster(); }));
    subscriptions_.push_back(
        container_.listen(currentProjectProvider, [this](const ProjectPtr& next) { onLocalProject(next); }));
}

NetSync::~NetSync() {
    dispose();
}

// Runs from the provider's dispose hook and again from the destructor; the second call returns at
// once. A scene still waiting in the coalescing window is dropped, not sent.
void NetSync::dispose() {
    if (disposed_) return;
    disposed_ = true;
    coalesce_.stop();
    stillMoves_.stop();
    pendingScene_.reset();
    if (client_) {
        QObject::disconnect(client_.get(), nullptr, this, nullptr);
        client_->setOnMessage({});
    }
    subscriptions_.clear();
}

void NetSync::apply(const std::function<void()>& action) {
    // Resets the flag even when the action throws. Otherwise one bad message would leave every
    // later local edit ignored. It resets to false, not to the earlier value, so apply() calls
    // must not be nested.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(applying_);
    action();
}

std::shared_ptr<StationServer> NetSync::server() const {
    return container_.read(stationServerProvider);
}

ProjectPtr NetSync::project() const {
    return container_.read(currentProjectProvider);
}

ScenePtr NetSync::scene() const {
    return container_.read(sceneProvider);
}

std::shared_ptr<const MediaStore> NetSync::mediaStore() const {
    return container_.read(mediaStoreProvider);
}

Json NetSync::sceneFields(const Project& open) const {
    return Json{{"scene", toJson(*scene())}, {"project", open.name.toStdString()}};
}

Json NetSync::playbackFields(const PlaybackState& playback) {
    Json fields = NetMsg::timeFields(playback.time);
    fields["playing"] = playback.playing;
    return fields;
}

Json NetSync::modeFields(OutputMode mode) {
    return Json{{"mode", outputModeName(mode).toStdString()}};
}

// A running server with no project open is not a station yet: it has nothing to serve. Callers
// test this before isControl(), so the station role wins if both hold.
bool NetSync::isStation() const {
    return server()->isRunning() && project() != nullptr;
}

bool NetSync::isControl() const {
    return container_.read(remoteSessionProvider).has_value() && client_->status() == ClientStatus::connected;
}

void NetSync::sendTransport(const QString& action, Duration time) {
    Json fields{{"action", action.toStdString()}};
    fields.update(NetMsg::timeFields(time));
    client_->send(QStringLiteral("transport"), fields);
}

// The first move goes at once and later ones wait for the timer. With moves at 0, 10 and 20 ms,
// the first is sent at 0, the other two only set the flag, and one message at about 33 ms carries
// the position of the third.
void NetSync::reportStillMove() {
    if (stillMoves_.isActive()) {
        stillMovePending_ = true;
        return;
    }
    sendStillPlayback();
    stillMoves_.start();
}

// Reads the playhead when sending instead of taking it from the caller, so a delayed report
// carries the newest position.
void NetSync::sendStillPlayback() {
    const PlaybackState now = container_.read(playbackProvider);
    // A play since then went out on its own.
    if (now.playing) return;
    if (isStation()) {
        server()->broadcast(QStringLiteral("playback"), playbackFields(now));
        lastPlaybackBroadcast_ = container_.read(editorClockProvider)->now();
    } else if (isControl()) {
        sendTransport(QStringLiteral("seek"), now.time);
        // Kept so that isOvertakenEcho() can recognise the station's answer to this seek.
        unechoedSeeks_.push_back(now.time);
        // Seeks that are never echoed would pile up, so the oldest goes; its late echo would then
        // be taken for a move of the station's.
        if (unechoedSeeks_.size() > mostUnechoedSeeks) unechoedSeeks_.pop_front();
    }
}

// Example with seeks to 1000500 and 2000700 microseconds: a whole-millisecond echo of 1000000
// matches the first, since 1000500 / 1000 * 1000 is 1000000. A later seek follows it, so the
// result is true and the caller must not move the playhead back. The echo 2000000 then matches the
// last seek and, with no move waiting, gives false.
bool NetSync::isOvertakenEcho(Duration time, bool exact) {
    // A station that keeps only whole milliseconds echoes each seek cut to them.
    const auto echoed = std::find_if(unechoedSeeks_.begin(), unechoedSeeks_.end(), [&](Duration seek) {
        return seek == time || (!exact && seek.count() / 1000 * 1000 == time.count());
    });
    // A time this end did not ask for is a real move by someone else: it is to be applied, and the
    // list stays as it is.
    if (echoed == unechoedSeeks_.end()) return false;
    // Overtaken by a seek on its way, or by a move still waiting for its turn to go.
    const bool overtaken = std::next(echoed) != unechoedSeeks_.end() || stillMovePending_;
    // Drops the matched seek and all before it: echoes are expected in sending order, so older
    // ones have been passed over.
    unechoedSeeks_.erase(unechoedSeeks_.begin(), std::next(echoed));
    return overtaken;
}

void NetSync::onStationChanged(bool enabled) {
    const auto station = server();
    if (enabled && !station->isRunning()) {
        auto& settings = container_.notifier(settingsProvider);
        const QString name = settings.deviceName();
        // The code arrives later, so the server starts only when the future finishes. One that
        // ended without a result must not be asked for it, hence the count.
        state::whenFinished(settings.stationCode(), this, [station, name](const QFuture<QString>& code) {
            if (code.resultCount() > 0) station->start(name, true, code.result());
            else station->start(name, true);
        });
    } else if (!enabled && station->isRunning()) {
        station->stop();
    }
}

void NetSync::onOscChanged(bool enabled, int port) {
    const auto osc = container_.read(oscServerProvider);
    if (enabled) {
        // A receiver already listening on the wanted port is left alone; another port calls
        // start() again.
        if (!osc->isListening() || osc->port() != port) osc->start(port);
    } else if (osc->isListening()) {
        osc->stop();
    }
}

void NetSync::onLocalProject(const ProjectPtr& opened) {
    const std::optional<QString> id = opened ? std::optional(opened->id) : std::nullopt;
    // Only a change of id links the outputs, so a new state of the same project does not repeat
    // it. Closing resets the id, so reopening the same project links them again.
    if (id != lastProjectId_) {
        lastProjectId_ = id;
        if (opened) autoConnectOutputs();
    }
    const auto station = server();
    // Tests the server alone, not isStation(), which is false without a project and would keep
    // "closed" from ever being sent.
    if (!station->isRunning()) return;
    if (!opened) station->broadcast(QStringLiteral("closed"));
    else station->broadcast(QStringLiteral("scene"), sceneFields(*opened));
}

void NetSync::onLocalScene(const ScenePtr& next) {
    if (applying_ || !next) return;
    if (isStation()) {
        // Carries no project name, unlike the message sent when a peer joins or the project
        // changes.
        server()->broadcast(QStringLiteral("scene"), Json{{"scene", toJson(*next)}});
    } else if (isControl()) {
        pendingScene_ = next;
        // A running timer is not restarted. During a long drag the newest scene therefore goes out
        // once per window instead of waiting for the drag to end.
        if (!coalesce_.isActive()) coalesce_.start();
    }
}

void NetSync::flushPendingScene() {
    const ScenePtr pending = std::exchange(pendingScene_, nullptr);
    if (pending) client_->send(QStringLiteral("scene"), Json{{"scene", toJson(*pending)}});
}

void NetSync::onLocalPlayback(const PlaybackState& previous, const PlaybackState& next) {
    if (applying_) return;
    const Duration jump = next.time > previous.time ? next.time - previous.time : previous.time - next.time;
    // Running, time moves on its own and only a jump is a seek; still, every move is one, so that
    // both ends show the same frame.
    if (!previous.playing && !next.playing && jump > Duration::zero()) {
        if (isStation() || isControl()) reportStillMove();
        return;
    }
    if (isStation()) {
        const Duration now = container_.read(editorClockProvider)->now();
        // Example: last broadcast at 1000 ms. A small step at 1150 ms stays silent, one at 1216 ms
        // is sent because 216 is over 200. Before any broadcast the period counts as due.
        const bool periodDue = !lastPlaybackBroadcast_ || now - *lastPlaybackBroadcast_ > playbackBroadcastPeriod;
        if (previous.playing != next.playing || jump > seekReportThreshold || periodDue) {
            server()->broadcast(QStringLiteral("playback"), playbackFields(next));
            lastPlaybackBroadcast_ = now;
        }
    } else if (isControl()) {
        // A control sends no periodic time, only changes of play state and jumps. A change of play
        // state that also jumps needs one message, as "play" and "pause" carry the time.
        if (previous.playing != next.playing) sendTransport(next.playing ? QStringLiteral("play") : QStringLiteral("pause"), next.time);
        else if (jump > seekReportThreshold) sendTransport(QStringLiteral("seek"), next.time);
    }
}

void NetSync::onLocalMode() {
    if (applying_) return;
    const Json fields = modeFields(container_.read(outputModeProvider));
    if (isStation()) server()->broadcast(QStringLiteral("mode"), fields);
    else if (isControl()) client_->send(QStringLiteral("mode"), fields);
}

void NetSync::onLocalMaster() {
    if (applying_) return;
    const Json fields{{"value", container_.read(masterProvider)}};
    if (isStation()) server()->broadcast(QStringLiteral("master"), fields);
    else if (isControl()) client_->send(QStringLiteral("master"), fields);
}

// Loads the remembered stations, lets discovery run for a while, then hands the outputs to
// autoConnect(). Needs an open project.
void NetSync::autoConnectOutputs() {
    const QString projectId = project() ? project()->id : QString();
    const auto outputs = container_.read(netOutputsProvider);
    const QPointer<NetSync> self = this;
    // Asked again after each wait: the project may have been closed or replaced meanwhile. With
    // none open, lastProjectId_ is empty and equals no id.
    auto current = [self, projectId] { return self && !self->disposed_ && self->lastProjectId_ == projectId; };
    state::whenFinished(outputs->loadKnown(), this, [this, outputs, current](const QFuture<void>&) {
        // With no remembered station there is nothing to link, so discovery is not even started.
        if (!current() || outputs->known().empty()) return;
        const auto discovery = container_.read(stationDiscoveryProvider);
        discovery->start();
        QTimer::singleShot(autoConnectWait, this, [this, outputs, discovery, current] {
            if (!current()) return;
            // Collected after the wait, so outputs added or removed during it are taken into
            // account.
            std::vector<QString> ids;
            for (const OutputDefPtr& output : scene()->outputs) ids.push_back(output->id);
            static_cast<void>(outputs->autoConnect(ids, discovery->stations()));
        });
    });
}

}  // namespace brivon
