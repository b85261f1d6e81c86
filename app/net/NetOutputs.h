#pragma once

#include "state/Provider.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

// The open project's links from outputs to stations on the local network. Emits `changed`
// whenever a link is added, removed or changes state.
class NetOutputs : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The output ids that have a link, in the order they were linked.
    virtual std::vector<QString> outputIds() const = 0;
    // The ids of the outputs whose link is connected, in the same order.
    virtual std::vector<QString> connectedOutputIds() const = 0;
    virtual bool isConnected(const QString& outputId) const = 0;
    // The display name of the station an output is linked to; none without a link.
    virtual std::optional<QString> stationName(const QString& outputId) const = 0;
    // Forgets a pending connect of that output and closes its link.
    virtual void close(const QString& outputId) = 0;
    // Remembers the output-state text and sends it when that output's station is connected.
    virtual void send(const QString& outputId, const QString& stateJson) = 0;

signals:
    void changed();
};

// The engine's network outputs.
extern const state::Provider<std::shared_ptr<NetOutputs>> netOutputsProvider;

}  // namespace brivon
