#include "ModulationEnvelopesNotifier.h"

namespace brivon {

const state::NotifierProvider<ModulationEnvelopesNotifier> modulationEnvelopesProvider{"modulationEnvelopes"};

}  // namespace brivon
