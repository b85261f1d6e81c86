#include "StationServer.h"

namespace brivon {

void StationServer::sendState(const QString&, const QString&) {}

const state::Provider<std::shared_ptr<StationServer>> stationServerProvider{
    "stationServer", [](state::Ref&) { return std::make_shared<StationServer>(); }};

}  // namespace brivon
