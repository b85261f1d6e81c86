#include "NetSync.h"

namespace brivon {

const state::Provider<std::shared_ptr<NetSync>> netSyncProvider{
    "netSync", [](state::Ref&) { return std::make_shared<NetSync>(); }};

}  // namespace brivon
