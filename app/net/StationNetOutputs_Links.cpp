// Linking outputs to stations: connect, close, the status watch and reconnection.
#include "KnownStations.h"
#include "StationClient.h"
#include "StationNetOutputs.h"
#include "StationProtocol.h"
#include "StationServer.h"
#include "WelcomeWait.h"
#include "state/WhenFinished.h"

#include <QDebug>

namespace brivon {

namespace {

// An empty outcome means connected; otherwise it is the error code. The check lets a second answer
// to the same connect pass without effect, since a promise is finished once.
void settle(const std::shared_ptr<QPromise<std::optional<QString>>>& result, std::optional<QString> outcome) {
    if (result->future().isFinished()) return;
    result->addResult(std::move(outcome));
    result->finish();
}

// Answers that a station gives again however often it is asked: retrying only feeds its lock-out.
// A station that held the hello back checked nothing: that one is tried again once the hold ends.
bool needsNewCodeAfter(const std::optional<QString>& error) {
    return error == station::errors::badCode || error == station::errors::badHello || error == station::errors::moved;
}

}  // namespace

// Replaces whatever link the output has: it takes a token, ends the old link, starts the asset
// server if needed and hands over to connectLink. The future yields nothing on success and an
// error code otherwise; a connect overtaken by a newer one, a close or a dispose yields CANCELLED.
QFuture<std::optional<QString>> StationNetOutputs::connect(const QString& outputId, const FoundStation& station,
                                                           const QString& code, bool retryOnFailure) {
    auto result = std::make_shared<QPromise<std::optional<QString>>>();
    result->start();
    if (disposed_) {
        settle(result, station::errors::cancelled);
        return result->future();
    }
    const quint64 token = ++nextToken_;
    // Overwrites the token of an earlier connect for this output, which then cancels itself at its
    // next check.
    pending_.insert(outputId, token);
    state::whenFinished(endLink(outputId), this, [=, this](QFuture<void>) {
        if (!isPending(outputId, token)) return settle(result, station::errors::cancelled);
        ensureAssetServer();
        // Checked again so that a close or newer connect made during the server's start is noticed
        // before a link is created.
        if (!isPending(outputId, token)) return settle(result, station::errors::cancelled);
        connectLink(outputId, station, code, retryOnFailure, token, result);
    });
    return result->future();
}

void StationNetOutputs::connectLink(const QString& outputId, const FoundStation& station, const QString& code,
                                    bool retry, quint64 token, const Result& result) {
    auto link = std::make_shared<Link>(Link{.station = station, .client = services_.makeClient(), .code = code});
    // The link is listed and watched before the client starts to connect, so that its first status
    // changes already find it in links_.
    links_.set(outputId, link);
    watch(outputId, link);
    const std::shared_ptr<StationClient> client = link->client;
    state::whenFinished(
        client->connect(code, station.host, services_.deviceName(), station.port, PeerRole::master, int(assetPort())),
        this, [=, this](QFuture<void>) {
            awaitWelcome(client, [=, this] { finishConnect(outputId, link, retry, token, result); });
        });
}

// Settles a first connect after the wait for the welcome. Later reconnections go through dial()
// and do not come here.
void StationNetOutputs::finishConnect(const QString& outputId, const LinkPtr& link, bool retry, quint64 token,
                                      const Result& result) {
    // The link can be gone while the token is still this one's, for instance when the watch
    // removed it after a kick. The pending entry is then cleared, but a newer connect's token is
    // left alone.
    if (!isPending(outputId, token) || linkOf(outputId) != link) {
        if (pending_.value(outputId) == token) pending_.remove(outputId);
        return settle(result, station::errors::cancelled);
    }
    pending_.remove(outputId);
    StationClient& client = *link->client;
    if (client.status() == ClientStatus::connected) {
        replayLastState(outputId, client);
        if (!services_.known) {
            notify();
            return settle(result, std::nullopt);
        }
        // The result waits until the station is remembered, so autoConnect's next step starts
        // after this record was handed to the store.
        state::whenFinished(services_.known->remember(link->station, link->code, outputId), this,
                            [this, result](QFuture<void>) {
                                notify();
                                settle(result, std::nullopt);
                            });
        return;
    }
    // A client still connecting without an error of its own has outlasted the wait, hence TIMEOUT.
    const QString error = client.lastError().value_or(station::errors::timeout);
    if (!retry || needsNewCodeAfter(error) || error == station::errors::kicked) {
        removeLink(outputId, link);
    } else {
        // Kept for retries: the status watch schedules the next one.
        client.setLastError(error);
        // A client that timed out may still be connecting, and the watch starts a retry only from
        // the disconnected status.
        client.disconnect();
    }
    notify();
    settle(result, error);
}

void StationNetOutputs::awaitWelcome(const std::shared_ptr<StationClient>& client, std::function<void()> then) {
    // The qualified name selects the free function; a plain call would find this member instead.
    brivon::awaitWelcome(this, client, services_.timings, [this] { return disposed_; }, std::move(then));
}

QFuture<void> StationNetOutputs::close(const QString& outputId) {
    // Dropping the token also cancels a connect that has no link yet because it is still waiting
    // for the old one to end.
    pending_.remove(outputId);
    return endLink(outputId);
}

// The link leaves links_ at once, while the client's disconnect finishes later; the callback holds
// the link so that the client lives until then. A new link can take the same output id in the
// meantime.
QFuture<void> StationNetOutputs::endLink(const QString& outputId) {
    const LinkPtr link = linkOf(outputId);
    if (!link) return QtFuture::makeReadyFuture();
    links_.remove(outputId);
    link->retry.reset();
    // Without this, the disconnected status caused here would make the watch schedule a retry.
    QObject::disconnect(link->client.get(), nullptr, this, nullptr);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    state::whenFinished(link->client->disconnect(), this, [this, link, done](QFuture<void>) {
        link->client->dispose();
        notify();
        done->finish();
    });
    return done->future();
}

// Drops a link at once, without waiting for a disconnect as endLink does. The map entry is removed
// only if it is still this link, so a successor under the same output id stays.
void StationNetOutputs::removeLink(const QString& outputId, const LinkPtr& link) {
    if (linkOf(outputId) == link) links_.remove(outputId);
    link->retry.reset();
    QObject::disconnect(link->client.get(), nullptr, this, nullptr);
    link->client->dispose();
}

// Ties the client's signals to the link. The callbacks hold it weakly, because the link owns the
// client and a strong reference stored in the client's connections would keep both alive. Each
// callback also compares with links_, so signals of a replaced link are ignored.
void StationNetOutputs::watch(const QString& outputId, const LinkPtr& link) {
    QObject::connect(link->client.get(), &StationClient::confirmed, this, [this, outputId, weak = std::weak_ptr(link)] {
        const LinkPtr link = weak.lock();
        // A confirmation that does not cover the latest message is not announced; the output has a
        // newer state by then.
        if (!disposed_ && link && linkOf(outputId) == link && link->client->received(link->sentMessage))
            emit stateReceived(outputId);
    });
    QObject::connect(link->client.get(), &StationClient::changed, this, [this, outputId, weak = std::weak_ptr(link)] {
        const LinkPtr link = weak.lock();
        if (disposed_ || !link || linkOf(outputId) != link) return;
        StationClient& client = *link->client;
        // The client is connecting or connected again, so a waiting retry is no longer needed.
        if (client.status() != ClientStatus::disconnected) link->retry.reset();
        const std::optional<QString> error = client.lastError();
        qDebug().noquote() << "[mesa] " + outputId + " → " + link->station.name + ": " +
                                  clientStatusName(client.status()) + (error ? " (" + *error + ")" : QString());
        notify();
        if (error == station::errors::kicked) {
            // A kicked output is not retried.
            removeLink(outputId, link);
            // The notification above went out while the link was still listed; this one tells
            // listeners that it is gone.
            notify();
            return;
        }
        // The link stays listed with its flag set, so needsNewCode() can report it. A new connect
        // builds a fresh link whose flag is false.
        if (needsNewCodeAfter(error)) {
            link->retry.reset();
            link->needsNewCode = true;
            return;
        }
        // A timer already waiting is kept, so repeated changes while disconnected neither add a
        // second retry nor push the first one back.
        if (client.status() != ClientStatus::disconnected || link->retry) return;
        link->retry = std::make_unique<QTimer>();
        link->retry->setSingleShot(true);
        QObject::connect(link->retry.get(), &QTimer::timeout, this, [this, outputId, weak] {
            const LinkPtr link = weak.lock();
            if (!link) return;
            // A station that holds hellos back is asked again only once it said it would check.
            if (link->client->isHeldBack()) return link->retry->start(services_.timings.retryDelay);
            // The timer is released once the event loop is back, not inside its own signal.
            link->retry.release()->deleteLater();
            // The link's timer slot is empty by now, so if this attempt fails too, the watch can
            // schedule another.
            if (!disposed_ && linkOf(outputId) == link) reconnect(outputId, link);
        });
        link->retry->start(services_.timings.retryDelay);
    });
}

// Compares name and id but not the host; reconnect() decides what a different host means.
std::optional<FoundStation> StationNetOutputs::followByName(const FoundStation& station) const {
    // A station is followed by name only when it announces the same id: names prove nothing.
    if (!station.stationId || !services_.discovered) return std::nullopt;
    for (const FoundStation& seen : services_.discovered())
        if (seen.name == station.name && seen.stationId == station.stationId) return seen;
    return std::nullopt;
}

// Chooses where to dial. A station not seen by discovery is dialled at its last address; one seen
// on the same host at, say, port 47101 instead of 47100 is followed there; one on another host is
// not dialled at all.
void StationNetOutputs::reconnect(const QString& outputId, const LinkPtr& link) {
    const std::optional<FoundStation> moved = followByName(link->station);
    if (disposed_ || linkOf(outputId) != link) return;
    if (moved && moved->host != link->station.host) {
        // The id is public: another host announcing it gets no code it was not typed for. The
        // link waits for one, as after a wrong code.
        qDebug().noquote() << "[mesa] " + outputId + " → " + link->station.name + ": estação em outro endereço (" +
                                  moved->host + "), o código é pedido de novo";
        // No timer is left at this point and MOVED is an error the watch does not retry, so the
        // link rests until a new connect or a close.
        link->needsNewCode = true;
        link->client->setLastError(station::errors::moved);
        notify();
        return;
    }
    if (!moved || moved->id() == link->station.id() || !services_.known) {
        if (moved) link->station = *moved;
        return dial(outputId, link);
    }
    link->station = *moved;
    // The new address goes to the store before dialling. The link may be closed or replaced during
    // that wait, so it is compared again.
    state::whenFinished(services_.known->remember(*moved, link->code, outputId), this, [=, this](QFuture<void>) {
        if (!disposed_ && linkOf(outputId) == link) dial(outputId, link);
    });
}

// Reuses the link's client and code and takes no pending token; whether the attempt still counts
// is judged by the link being the current one.
void StationNetOutputs::dial(const QString& outputId, const LinkPtr& link) {
    const std::shared_ptr<StationClient> client = link->client;
    state::whenFinished(client->connect(link->code, link->station.host, services_.deviceName(), link->station.port,
                                        PeerRole::master, int(assetPort())),
                        this, [=, this](QFuture<void>) {
                            awaitWelcome(client, [=, this] {
                                if (disposed_ || linkOf(outputId) != link) return;
                                if (client->status() == ClientStatus::connected) {
                                    replayLastState(outputId, *client);
                                } else if (client->status() == ClientStatus::connecting) {
                                    client->setLastError(station::errors::timeout);
                                    // Brings a timed-out client to disconnected, from where the
                                    // watch schedules the next retry. A client that already failed
                                    // has passed through the watch by itself.
                                    client->disconnect();
                                }
                            });
                        });
}

}  // namespace brivon
