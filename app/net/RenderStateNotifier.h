#pragma once

#include "model/OutputState.h"
#include "state/Notifier.h"

namespace brivon {

// The latest output state a desk sent this device while it acts as a station; none before the
// first one and again once that desk has left. Its writer is the station service.
class RenderStateNotifier : public state::Notifier<OutputStatePtr> {
public:
    void set(OutputStatePtr state) { setState(std::move(state)); }

protected:
    OutputStatePtr build(state::Ref&) override { return nullptr; }
};

extern const state::NotifierProvider<RenderStateNotifier> renderStateProvider;

}  // namespace brivon
