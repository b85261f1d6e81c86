#pragma once

#include "model/OrderedMap.h"
#include "model/OutputState.h"
#include "state/Notifier.h"

#include <QString>

#include <memory>

namespace brivon {

// The output states a controlling desk sent this device while it acts as a station, by output
// id; none until the first one arrives. Its writer is the station service.
class RenderStateNotifier : public state::Notifier<std::shared_ptr<const OrderedMap<OutputStatePtr>>> {
public:
    // A state for an output ("out-1" when the message names none).
    void receive(const QString& outputId, OutputStatePtr state);

protected:
    std::shared_ptr<const OrderedMap<OutputStatePtr>> build(state::Ref&) override { return nullptr; }
};

extern const state::NotifierProvider<RenderStateNotifier> renderStateProvider;

}  // namespace brivon
