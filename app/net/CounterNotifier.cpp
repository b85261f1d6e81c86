/*
 * Three separate counters of one notifier type; the provider tells what is being counted.
 */
#include "CounterNotifier.h"

namespace brivon {

const state::NotifierProvider<CounterNotifier> remoteOpenRequestProvider{"remoteOpenRequest"};
const state::NotifierProvider<CounterNotifier> remoteClosedProvider{"remoteClosed"};
const state::NotifierProvider<CounterNotifier> renderMediaEpochProvider{"renderMediaEpoch"};

}  // namespace brivon
