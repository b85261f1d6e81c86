/*
 * Asks the host to capture the scene's live audio inputs and polls their readings while that is
 * on. Starting, or a change of the input tracks, goes through applySources, which sends the whole
 * source list; answered turns the host's answers into a status and starts the timer behind poll.
 * requests_ numbers what was asked, so a reply overtaken by a newer request or a stop is ignored.
 */
#include "AudioInputController.h"

#include "BrivonAudio.h"
#include "show/SceneNotifier.h"
#include "media/BackgroundTask.h"
#include "platform/HostMessenger.h"
#include "uiengine/MethodChannel.h"

#include <QDebug>
#include <QPromise>
#include <QTimer>

#include <algorithm>

namespace brivon {

namespace {

const QString setSourcesMethod = QStringLiteral("setSources");

// The audio tracks that carry an input, in scene order.
std::vector<AudioTrackPtr> liveInputTracks(const Scene& scene) {
    std::vector<AudioTrackPtr> tracks;
    for (const AudioTrackPtr& track : scene.audioTracks)
        if (track->input) tracks.push_back(track);
    return tracks;
}

}  // namespace

const state::NotifierProvider<AudioInputController> audioInputProvider{"audioInput"};

AudioInputController::AudioInputController() = default;

AudioInputController::~AudioInputController() = default;

AudioInputState AudioInputController::build(state::Ref& ref) {
    messenger_ = ref.read(hostMessengerProvider);
    ref.listen(sceneProvider, [this](const ScenePtr& previous, const ScenePtr& next) { sceneChanged(previous, next); });
    ref.onDispose([this] {
        // Expires the weak pointers held by pending replies, which then leave this object alone
        // and only finish their promises.
        alive_.reset();
        stopPolling();
        // The microphone never stays open after the holder is gone.
        tellHostToStop();
    });
    return {};
}

// A muted track is left out, so muting a live input takes it off the list sent to the host. A
// track without a chosen device sends a null device.
ui::ChannelValue::List AudioInputController::sourceEntries(const Scene& scene) {
    ui::ChannelValue::List entries;
    for (const AudioTrackPtr& track : liveInputTracks(scene)) {
        if (track->muted) continue;
        ui::ChannelValue::List channels;
        for (const int channel : track->input->channels) channels.emplace_back(channel);
        entries.emplace_back(ui::ChannelValue::Map{
            {QStringLiteral("id"), track->id},
            {QStringLiteral("device"), track->input->device ? ui::ChannelValue(*track->input->device) : ui::ChannelValue()},
            {QStringLiteral("channels"), channels}});
    }
    // Added whatever the tracks are, so the list from here is never empty; an empty list is what
    // stop sends.
    entries.emplace_back(ui::ChannelValue::Map{
        {QStringLiteral("id"), QString()}, {QStringLiteral("device"), ui::ChannelValue()}, {QStringLiteral("channels"), ui::ChannelValue::List{}}});
    return entries;
}

QFuture<void> AudioInputController::start() {
    // Repeated calls return at once, without waiting for a start that is still under way.
    if (state().status == AudioInputStatus::on || state().status == AudioInputStatus::starting) return finishedFuture();
    setState({.status = AudioInputStatus::starting});
    return applySources();
}

QFuture<void> AudioInputController::toggle() {
    // While starting, this calls start, which does nothing; it does not cancel the pending
    // request.
    return state().status == AudioInputStatus::on ? stop() : start();
}

QFuture<void> AudioInputController::applySources() {
    // Taking a new number first makes replies to earlier requests stale, even if no message can be
    // sent below.
    const quint64 request = ++requests_;
    const ui::ChannelValue::List entries = sourceEntries(*ref().read(sceneProvider));
    if (!messenger_.isConnected()) {
        // No host to answer: the same as a host without the channel.
        stopPolling();
        setState({.status = AudioInputStatus::unavailable});
        return finishedFuture();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const ui::MethodChannel channel(channelName, messenger_);
    channel.invokeMethod(setSourcesMethod, entries,
                         [this, alive = std::weak_ptr<int>(alive_), request, entries, promise](const ui::MethodReply& reply) {
                             // `alive` has to be tested first, because `requests_` belongs to an
                             // object that may be gone.
                             if (!alive.expired() && request == requests_) {
                                 if (reply.isSuccess()) {
                                     answered(entries, reply.value());
                                 } else {
                                     stopPolling();
                                     setState({.status = AudioInputStatus::unavailable});
                                 }
                             }
                             // Finished in each case and never with an error: callers learn the
                             // outcome from the state, not from this future.
                             promise->finish();
                         });
    return promise->future();
}

void AudioInputController::answered(const ui::ChannelValue::List& sent, const ui::ChannelValue& reply) {
    QHash<QString, QString> answers;
    // An answer that is not text is stored as an empty string and so counts neither as "denied"
    // nor as "ok".
    for (const auto& [id, answer] : reply.map()) answers.insert(id, answer.asString().value_or(QString()));
    polled_ = sent;
    const auto isDenied = [](const QString& answer) { return answer == QLatin1String("denied"); };
    // all_of is true for an empty range, so without the first test a reply with no answers would
    // be reported as denied.
    if (!answers.isEmpty() && std::all_of(answers.cbegin(), answers.cend(), isDenied)) {
        stopPolling();
        setState({.status = AudioInputStatus::denied});
        return;
    }
    // One "ok" is enough: with one source "ok" and another "denied" the status is on, and
    // sourceStatus still tells them apart. One "denied" beside some other answer, without an "ok",
    // ends as unavailable.
    if (std::find(answers.cbegin(), answers.cend(), QStringLiteral("ok")) != answers.cend()) {
        // The last readings stay until the next poll, so changing sources does not blank them in
        // between.
        setState({.status = AudioInputStatus::on, .readings = state().readings, .sourceStatus = answers});
        // Replacing the pointer destroys the previous timer, so only one polls at a time.
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(pollMs);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
        timer_->start();
        return;
    }
    stopPolling();
    setState({.status = AudioInputStatus::unavailable, .sourceStatus = answers});
}

QFuture<void> AudioInputController::stop() {
    stopPolling();
    polled_.clear();
    // Keeps a late reply to a start from switching the input on again after this stop.
    ++requests_;
    setState({.status = AudioInputStatus::off});
    if (!messenger_.isConnected()) return finishedFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const ui::MethodChannel channel(channelName, messenger_);
    channel.invokeMethod(setSourcesMethod, ui::ChannelValue::List{}, [promise](const ui::MethodReply& reply) {
        // Unlike in applySources, an error reply fails the future here; the state is off already
        // and stays so.
        if (reply.isError()) promise->setException(std::make_exception_ptr(ui::MethodCallFailed(channelName, setSourcesMethod, reply.error())));
        promise->finish();
    });
    return promise->future();
}

// Sends the empty list without waiting for an answer, for callers that have nothing left to do
// with one.
void AudioInputController::tellHostToStop() {
    ui::MethodChannel(channelName, messenger_).invokeMethod(setSourcesMethod, ui::ChannelValue::List{}, {});
}

void AudioInputController::stopPolling() {
    timer_.reset();
}

void AudioInputController::poll() {
    if (!audio_) audio_ = ref().read(brivonAudioProvider);
    // Built afresh at each poll, so sources no longer polled drop out. If one read throws, none of
    // this round's readings are published.
    QHash<QString, AudioReading> readings;
    try {
        for (const ui::ChannelValue& entry : polled_) {
            const QString id = entry.value(QStringLiteral("id")).asString().value_or(QString());
            readings.insert(id, audio_->read(id));
        }
    } catch (const EngineBindingError& error) {
        // Without the engine nothing can be read: say so once, and let the host stop listening.
        if (!readFailureLogged_) qWarning().noquote() << "[audio] leitura da entrada ao vivo indisponível:" << error.what();
        readFailureLogged_ = true;
        stopPolling();
        polled_.clear();
        // A reply still on its way must not turn the status back to on after the engine failed.
        ++requests_;
        setState({.status = AudioInputStatus::unavailable});
        tellHostToStop();
        return;
    }
    setState({.status = AudioInputStatus::on, .readings = std::move(readings), .sourceStatus = state().sourceStatus});
}

void AudioInputController::sceneChanged(const ScenePtr& previous, const ScenePtr& next) {
    if (state().status != AudioInputStatus::on || !previous || !next) return;
    // Only tracks with an input are compared, so a scene edit that leaves them equal sends nothing
    // to the host.
    if (liveInputTracks(*previous) == liveInputTracks(*next)) return;
    // The status stays on while the new list is under way, as only start sets it to starting.
    applySources();
}

// A failed call or a reply that is not a list yields an empty list, not a failed future, so
// callers cannot tell it from a host without devices.
QFuture<std::vector<AudioDevice>> AudioInputController::devices(const ui::Messenger& messenger) {
    auto promise = std::make_shared<QPromise<std::vector<AudioDevice>>>();
    promise->start();
    const ui::MethodChannel channel(channelName, messenger);
    channel.invokeMethod(QStringLiteral("devices"), {}, [promise](const ui::MethodReply& reply) {
        std::vector<AudioDevice> list;
        if (reply.isSuccess() && reply.value().isList()) {
            for (const ui::ChannelValue& entry : reply.value().list()) {
                if (!entry.isMap()) continue;
                const std::optional<QString> id = entry.value(QStringLiteral("id")).asString();
                // A device without a text id is skipped, and the others are still listed.
                if (!id) continue;
                // A missing count reads as 1. Below, 0 becomes 1, 2 stays 2 and 5000 becomes 1024;
                // the cap is applied before the cast, so the value fits an int.
                const std::int64_t channels = entry.value(QStringLiteral("channels")).asInt().value_or(1);
                list.push_back({.id = *id,
                                .name = entry.value(QStringLiteral("name")).asString().value_or(QString()),
                                .channels = channels >= 1 ? int(std::min<std::int64_t>(channels, 1024)) : 1});
            }
        }
        promise->addResult(std::move(list));
        promise->finish();
    });
    return promise->future();
}

}  // namespace brivon
