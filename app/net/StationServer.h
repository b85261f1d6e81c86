#pragma once

#include "model/OrderedMap.h"
#include "state/Provider.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace brivon {

// The station server: peers on the local network pair with it and receive each output's state.
// Not built yet: it never runs, so nothing is ever sent to a peer.
class StationServer : public QObject {
    Q_OBJECT

public:
    // Output id → the output-state text last sent to it, merged into the server's cache when a
    // peer pairs.
    using StateSnapshot = std::function<OrderedMap<QString>()>;

    using QObject::QObject;

    // True while the HTTP server is bound.
    bool isRunning() const { return false; }
    // Caches the text as that output's state and sends it to every connected peer.
    void sendState(const QString& outputId, const QString& stateJson);
    void setStateSnapshot(StateSnapshot snapshot) { stateSnapshot_ = std::move(snapshot); }

private:
    StateSnapshot stateSnapshot_;
};

extern const state::Provider<std::shared_ptr<StationServer>> stationServerProvider;

}  // namespace brivon
