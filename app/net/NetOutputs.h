#pragma once

#include "FoundStation.h"
#include "KnownStation.h"
#include "state/Provider.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

// The open project's links from outputs to stations on the local network (a desk's network
// outputs). Emits `changed` whenever a link is added, removed or changes state, and when a
// connect ends.
class NetOutputs : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The output ids that have a link, in the order they were linked.
    virtual std::vector<QString> outputIds() const = 0;
    // The ids of the outputs whose link is connected, in the same order.
    virtual std::vector<QString> connectedOutputIds() const = 0;
    virtual bool isConnected(const QString& outputId) const = 0;
    // True while the output's link is connected but its station has not answered for a while:
    // the link stays and is shown as not answering until the station's next message.
    virtual bool isSilent(const QString& /*outputId*/) const { return false; }
    // The display name of the station an output is linked to; none without a link.
    virtual std::optional<QString> stationName(const QString& outputId) const = 0;
    // The station an output is linked to; none without a link.
    virtual std::optional<FoundStation> stationOf(const QString& outputId) const = 0;
    // True while a linked output's station refuses its code: it stops retrying until the output
    // is connected again with a new code.
    virtual bool needsNewCode(const QString& outputId) const = 0;
    // The last output-state text sent to the output's station once the station has confirmed
    // that it handled it on the current connection; none before that or without a connected link.
    virtual std::optional<QString> receivedState(const QString& outputId) const = 0;

    // Links the output to the station with the pairing code. None on success; else the error
    // code ("TIMEOUT", "BAD_CODE", "BAD_VERSION", "BAD_HELLO", "KICKED", "CLOSED" or an error's
    // text), or "CANCELLED" when a newer connect or close of the same output overtook it. With
    // `retryOnFailure` a link that could not connect stays and is retried every few seconds.
    virtual QFuture<std::optional<QString>> connect(const QString& outputId, const FoundStation& station,
                                                    const QString& code, bool retryOnFailure = false) = 0;
    // Cancels a connect of that output in progress and ends its link.
    virtual QFuture<void> close(const QString& outputId) = 0;
    // Remembers the output-state text and sends it when that output's station is connected.
    virtual void send(const QString& outputId, const QString& stateJson) = 0;
    // Connects, one after the other, each output that has a remembered station and no link.
    virtual QFuture<void> autoConnect(const std::vector<QString>& outputIds,
                                      const std::vector<FoundStation>& discovered) = 0;

    // The remembered stations; the one that matches a station; their loading.
    virtual std::vector<KnownStation> known() const = 0;
    virtual std::optional<KnownStation> knownFor(const FoundStation& station) const = 0;
    virtual QFuture<void> loadKnown() = 0;

signals:
    void changed();
    // The output's station confirmed the last state it was sent (see receivedState()).
    void stateReceived(const QString& outputId);
};

// The engine's network outputs.
extern const state::Provider<std::shared_ptr<NetOutputs>> netOutputsProvider;

}  // namespace brivon
