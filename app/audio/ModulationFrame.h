#pragma once

#include "model/ModulationEnvelopes.h"

#include <memory>

namespace brivon {

// The live modulation envelopes and a step counter; a new frame is what tells watchers that the
// envelopes changed.
struct ModulationFrame {
    std::shared_ptr<const ModulationEnvelopes> envelopes = std::make_shared<const ModulationEnvelopes>();
    long long step = 0;
};

}  // namespace brivon
