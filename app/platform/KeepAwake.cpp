/*
 * Defines the provider that creates the shared set of stay-awake reasons.
 */
#include "KeepAwake.h"

namespace brivon {

const state::Provider<std::shared_ptr<KeepAwake>> keepAwakeProvider{
    "keepAwake", [](state::Ref&) { return std::make_shared<KeepAwake>(); }};

}  // namespace brivon
