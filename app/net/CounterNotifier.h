#pragma once

#include "state/Notifier.h"

namespace brivon {

// A count that only grows; watchers react to each step.
class CounterNotifier : public state::Notifier<int> {
public:
    // Adds one; answers the count before.
    int increment() {
        const int previous = state();
        setState(previous + 1);
        return previous;
    }

protected:
    int build(state::Ref&) override { return 0; }
};

// One step per remote editing session that opens; the remote screen opens the editor on each.
extern const state::NotifierProvider<CounterNotifier> remoteOpenRequestProvider;
// One step per remote editing session that ends because the station closed its project; the remote
// screen comes back to the front with a notice on each.
extern const state::NotifierProvider<CounterNotifier> remoteClosedProvider;
// One step per media file of a desk's state that arrives; the render screen reloads on each.
extern const state::NotifierProvider<CounterNotifier> renderMediaEpochProvider;

}  // namespace brivon
