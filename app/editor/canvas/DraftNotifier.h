#pragma once

#include "model/Vertex.h"
#include "state/Notifier.h"

#include <memory>
#include <vector>

namespace brivon {

// The vertices of a pen or mask drawing in progress: normalised output points for the pen, the
// selected layer's surface points for a mask. Never changed in place: every operation publishes
// a new list, so readers see each change by identity.
using Draft = std::shared_ptr<const std::vector<Vertex>>;

class DraftNotifier : public state::Notifier<Draft> {
public:
    // The one shared empty list, the first and every cleared state.
    static const Draft& empty();

    Draft add(const Vertex& vertex);
    // The empty draft stays the same list.
    Draft removeLast();
    // Only on a draft that has a vertex.
    Draft updateLast(const Vertex& vertex);
    Draft clear();

protected:
    Draft build(state::Ref&) override { return empty(); }

private:
    Draft publish(std::vector<Vertex> vertices);
};

extern const state::NotifierProvider<DraftNotifier> draftProvider;

}  // namespace brivon
