#pragma once

#include "NetOutputs.h"

namespace brivon {

// Network outputs while stations cannot be linked yet: no links, nothing sent, never a change.
class NoNetOutputs : public NetOutputs {
    Q_OBJECT

public:
    using NetOutputs::NetOutputs;

    std::vector<QString> outputIds() const override { return {}; }
    std::vector<QString> connectedOutputIds() const override { return {}; }
    bool isConnected(const QString&) const override { return false; }
    std::optional<QString> stationName(const QString&) const override { return std::nullopt; }
    void close(const QString&) override {}
    void send(const QString&, const QString&) override {}
};

}  // namespace brivon
