#include "RenderStateNotifier.h"

namespace brivon {

const state::NotifierProvider<RenderStateNotifier> renderStateProvider{"renderState"};

void RenderStateNotifier::receive(const QString& outputId, OutputStatePtr received) {
    auto states = state() ? std::make_shared<OrderedMap<OutputStatePtr>>(*state())
                          : std::make_shared<OrderedMap<OutputStatePtr>>();
    states->set(outputId.isEmpty() ? QStringLiteral("out-1") : outputId, std::move(received));
    setState(std::move(states));
}

}  // namespace brivon
