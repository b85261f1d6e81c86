#pragma once

#include "model/Vertex.h"
#include "state/Notifier.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

// The vertices of a pen or mask drawing in progress: normalised output points for the pen, the
// selected layer's surface points for a mask. Never changed in place: every operation publishes
// a new list, so readers see each change by identity.
using Draft = std::shared_ptr<const std::vector<Vertex>>;

// Where a drawing belongs, taken with its first point: the edited output, and for a mask the
// layer whose surface its points are in.
struct DraftOwner {
    QString outputId;
    std::optional<QString> maskLayerId;
};

// A drawing never outlives its place: editing another output drops it, and selecting another
// layer drops a mask drawing, so its points never land on a layer or output they were not drawn
// on.
class DraftNotifier : public state::Notifier<Draft> {
public:
    // The one shared empty list, the first and every cleared state.
    static const Draft& empty();

    // The first vertex of a drawing records its owner: the edited output and, for a mask, the
    // given layer.
    Draft add(const Vertex& vertex, const std::optional<QString>& maskLayerId = std::nullopt);
    // The empty draft stays the same list.
    Draft removeLast();
    // Only on a draft that has a vertex.
    Draft updateLast(const Vertex& vertex);
    Draft clear();

    // None while the draft is empty.
    const std::optional<DraftOwner>& owner() const { return owner_; }

protected:
    Draft build(state::Ref& ref) override;

private:
    Draft publish(std::vector<Vertex> vertices);
    QString editedOutput() const;

    std::optional<DraftOwner> owner_;
};

extern const state::NotifierProvider<DraftNotifier> draftProvider;

}  // namespace brivon
