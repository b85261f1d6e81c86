/*
 * Keeps one link per output id and passes each output's state to the station client on that link.
 * Three shared maps carry the work: links_ holds the current links, pending_ the token of the
 * newest connect still under way, and lastStates_ the last state given for each output, linked or
 * not. The queries here read links_ and ask the client for its live status. autoConnect restores
 * remembered stations one after the other, and dispose ends everything, after which no change is
 * announced.
 */
#include "StationNetOutputs.h"

#include "KnownStations.h"
#include "NetMsg.h"
#include "StationClient.h"
#include "StationDiscovery.h"
#include "StationServer.h"
#include "analytics/Analytics.h"
#include "l10n/L10n.h"
#include "settings/SettingsNotifier.h"
#include "state/WhenFinished.h"

#include <QDebug>

namespace brivon {

const state::Provider<std::shared_ptr<NetOutputs>> netOutputsProvider{
    "netOutputs", [](state::Ref& ref) -> std::shared_ptr<NetOutputs> {
        state::Container& container = ref.container();
        const auto analytics = ref.read(analyticsProvider);
        const auto discovery = ref.read(stationDiscoveryProvider);
        auto outputs = std::make_shared<StationNetOutputs>(StationNetOutputs::Services{
            .assetServer = ref.read(assetServerProvider),
            .known = ref.read(knownStationsProvider),
            .deviceName = [&container] { return container.notifier(settingsProvider).deviceName(); },
            .discovered = [discovery] { return discovery->stations(); },
            .makeClient =
                [analytics, &container] {
                    return StationClient::make(
                        {.analytics = analytics, .l10n = [&container] { return container.read(l10nProvider); }});
                }});
        // Held weakly so that the dispose callback does not itself keep the outputs alive.
        // Disposing here ends the links even if someone else still holds the shared pointer.
        const std::weak_ptr<StationNetOutputs> weak = outputs;
        ref.onDispose([weak] {
            if (auto owned = weak.lock()) owned->dispose();
        });
        return outputs;
    }};

StationNetOutputs::StationNetOutputs(Services services, QObject* parent)
    : NetOutputs(parent), services_(std::move(services)) {
    // The server is shared and can outlive this object, while the callback holds a bare this;
    // dispose() must therefore replace the callback before the object goes.
    if (services_.assetServer) services_.assetServer->setAssetClients([this] { return connectedAddresses(); });
}

StationNetOutputs::~StationNetOutputs() {
    dispose();
}

void StationNetOutputs::notify() {
    if (!disposed_) emit changed();
}

// Returns a shared copy, so the link stays valid for the caller even if it leaves the map
// meanwhile. Null means the output has no link.
StationNetOutputs::LinkPtr StationNetOutputs::linkOf(const QString& outputId) const {
    const LinkPtr* link = links_.find(outputId);
    return link ? *link : nullptr;
}

// Tokens start at 1, so the 0 that value() gives for a missing entry matches none. If connects 1
// and 2 are made for the same output, the entry holds 2, and the later steps of connect 1 find
// that they were replaced.
bool StationNetOutputs::isPending(const QString& outputId, quint64 token) const {
    return !disposed_ && pending_.value(outputId) == token;
}

std::shared_ptr<StationClient> StationNetOutputs::clientOf(const QString& outputId) const {
    const LinkPtr link = linkOf(outputId);
    return link ? link->client : nullptr;
}

std::vector<QString> StationNetOutputs::outputIds() const {
    std::vector<QString> ids;
    for (const auto& [id, link] : links_) ids.push_back(id);
    return ids;
}

// A link that is connecting or waiting for a retry is left out here, though outputIds() lists it.
std::vector<QString> StationNetOutputs::connectedOutputIds() const {
    std::vector<QString> ids;
    for (const auto& [id, link] : links_)
        if (link->client->status() == ClientStatus::connected) ids.push_back(id);
    return ids;
}

bool StationNetOutputs::isConnected(const QString& outputId) const {
    const LinkPtr link = linkOf(outputId);
    return link && link->client->status() == ClientStatus::connected;
}

bool StationNetOutputs::isSilent(const QString& outputId) const {
    const LinkPtr link = linkOf(outputId);
    return link && link->client->isSilent();
}

std::optional<QString> StationNetOutputs::stationName(const QString& outputId) const {
    const LinkPtr link = linkOf(outputId);
    if (!link) return std::nullopt;
    return link->station.name;
}

std::optional<FoundStation> StationNetOutputs::stationOf(const QString& outputId) const {
    const LinkPtr link = linkOf(outputId);
    if (!link) return std::nullopt;
    return link->station;
}

bool StationNetOutputs::needsNewCode(const QString& outputId) const {
    const LinkPtr link = linkOf(outputId);
    return link && link->needsNewCode;
}

QStringList StationNetOutputs::connectedAddresses() const {
    QStringList addresses;
    for (const auto& [id, link] : links_)
        if (link->client->status() == ClientStatus::connected)
            if (const auto address = link->client->remoteAddress()) addresses.append(*address);
    return addresses;
}

// This port goes to the station with each connect; it is 0 when there is no asset server.
quint16 StationNetOutputs::assetPort() const {
    return services_.assetServer ? services_.assetServer->port() : 0;
}

void StationNetOutputs::ensureAssetServer() {
    // The start binds at once, so connects that come together share it.
    if (services_.assetServer && !services_.assetServer->isRunning())
        services_.assetServer->start(services_.deviceName(), false);
}

// The state is stored before the link is looked at, so one sent while the output is unlinked or
// reconnecting is not lost: replayLastState delivers it on the next connection.
void StationNetOutputs::send(const QString& outputId, const QString& stateJson) {
    lastStates_.set(outputId, stateJson);
    const LinkPtr link = linkOf(outputId);
    if (!link || link->client->status() != ClientStatus::connected) return;
    sendOn(outputId, *link, stateJson);
    // Logs the 1st, 51st, 101st state and so on; replayed states are not counted.
    if (++sentCount_ % 50 == 1) qDebug().noquote() << "[mesa] estados enviados:" << sentCount_;
}

// Comparing the client keeps a late caller from sending through a link that has since replaced its
// own.
void StationNetOutputs::replayLastState(const QString& outputId, StationClient& client) {
    const QString* last = lastStates_.find(outputId);
    const LinkPtr link = linkOf(outputId);
    if (last && link && link->client.get() == &client) sendOn(outputId, *link, *last);
}

// The text and the message number are stored as a pair, which lets receivedState name the state
// that a confirmation stands for. The confirmation is requested after the send so that it follows
// the message it is about.
void StationNetOutputs::sendOn(const QString& outputId, Link& link, const QString& stateJson) {
    link.sentState = stateJson;
    link.sentMessage = link.client->send(QStringLiteral("state"), NetMsg::stateFields(outputId, stateJson));
    link.client->confirm();
}

// Asks about the latest message alone: once a newer state is sent, the result is empty until the
// client reports that one as received.
std::optional<QString> StationNetOutputs::receivedState(const QString& outputId) const {
    const LinkPtr link = linkOf(outputId);
    if (!link || link->client->status() != ClientStatus::connected || !link->client->received(link->sentMessage))
        return std::nullopt;
    return link->sentState;
}

std::vector<KnownStation> StationNetOutputs::known() const {
    return services_.known ? services_.known->all() : std::vector<KnownStation>{};
}

std::optional<KnownStation> StationNetOutputs::knownFor(const FoundStation& station) const {
    return services_.known ? services_.known->find(station) : std::nullopt;
}

QFuture<void> StationNetOutputs::loadKnown() {
    return services_.known ? services_.known->load() : QtFuture::makeReadyFuture();
}

QFuture<void> StationNetOutputs::autoConnect(const std::vector<QString>& outputIds,
                                             const std::vector<FoundStation>& discovered) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    if (disposed_) {
        done->finish();
        return done->future();
    }
    // One output after the other, each waiting for the previous connect.
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    *next = [this, outputIds, discovered, done, next](std::size_t index) {
        // Runs until one connect is started, then returns; the end of that connect calls the step
        // again with the next index. With three outputs where the first is already linked, step 0
        // skips it and connects the second, and step 2 handles the third.
        for (; index < outputIds.size() && !disposed_; ++index) {
            const QString& id = outputIds[index];
            // An output already linked, or being connected by another call, is left as it is.
            if (links_.contains(id) || pending_.contains(id)) continue;
            // Read anew at each step, because a successful connect before this one may have
            // changed the records.
            const std::vector<KnownStation> records = known();
            const auto record =
                std::find_if(records.begin(), records.end(), [&](const KnownStation& k) { return k.output == id; });
            if (record == records.end()) continue;
            // The remembered station as discovery sees it now at its host (the same id, else the
            // same address), or where it was remembered.
            const FoundStation remembered{
                .name = record->name, .host = record->host, .port = record->port, .stationId = record->stationId};
            FoundStation station = remembered;
            for (const FoundStation& seen : discovered) {
                // The store decides whether a seen station matches, and its answer must be this
                // very record; a station it does not know gives an empty result, which equals no
                // record.
                if (services_.known && services_.known->find(seen) == *record) {
                    station = seen;
                    break;
                }
            }
            // Passing true keeps the link for retries after a passing failure. The outcome is not
            // looked at, so one unreachable station does not stop the outputs after it.
            state::whenFinished(connect(id, station, record->code, true), this,
                                [next, index](QFuture<std::optional<QString>>) { (*next)(index + 1); });
            return;
        }
        done->finish();
        // Breaks the cycle of the step holding itself.
        QMetaObject::invokeMethod(
            this, [next] { *next = nullptr; }, Qt::QueuedConnection);
    };
    // The records must be loaded before the first step, which looks them up through known().
    state::whenFinished(loadKnown(), this, [this, next, done](QFuture<void>) {
        if (disposed_) {
            done->finish();
            *next = nullptr;
            return;
        }
        (*next)(0);
    });
    return done->future();
}

// The flag is set first so that callbacks arriving during the teardown turn back. Repeated calls
// do nothing, which lets both the provider and the destructor call this.
void StationNetOutputs::dispose() {
    if (disposed_) return;
    disposed_ = true;
    pending_.clear();
    for (const auto& [id, link] : links_) {
        link->retry.reset();
        // Cut before the client is disposed; otherwise its last change would reach the watch while
        // links_ is being walked.
        QObject::disconnect(link->client.get(), nullptr, this, nullptr);
        link->client->dispose();
    }
    links_ = {};
    if (services_.assetServer) services_.assetServer->setAssetClients({});
    QObject::disconnect(this, &NetOutputs::changed, nullptr, nullptr);
}

}  // namespace brivon
