#pragma once

#include "ModulationFrame.h"
#include "state/Notifier.h"

namespace brivon {

// The holder of the live modulation envelopes. Stepping them on live readings comes with live
// capture; until then the set stays empty.
class ModulationEnvelopesNotifier : public state::Notifier<ModulationFrame> {
protected:
    ModulationFrame build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<ModulationEnvelopesNotifier> modulationEnvelopesProvider;

}  // namespace brivon
