/*
 * Defines the provider of the network outputs, whose builder makes a NoNetOutputs.
 */
#include "NetOutputs.h"

#include "NoNetOutputs.h"

namespace brivon {

const state::Provider<std::shared_ptr<NetOutputs>> netOutputsProvider{
    "netOutputs", [](state::Ref&) -> std::shared_ptr<NetOutputs> { return std::make_shared<NoNetOutputs>(); }};

}  // namespace brivon
