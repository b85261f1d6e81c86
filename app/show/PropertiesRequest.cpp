/*
 * Defines the provider that holds the properties panel request counter.
 */
#include "PropertiesRequest.h"

namespace brivon {

const state::NotifierProvider<PropertiesRequest> propertiesRequestProvider{"propertiesRequest"};

}  // namespace brivon
