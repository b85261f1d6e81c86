// A drawing in progress belongs to the layer and output it was started on.
#include "EditorTestSupport.h"

#include "show/DraftNotifier.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

class DraftOwnership : public EditorFixture {
protected:
    DraftOwnership() { loadLayers({colourLayer("a"), colourLayer("b")}); }

    DraftNotifier& draft() { return container.notifier(draftProvider); }
    std::size_t points() { return container.read(draftProvider)->size(); }
    void select(const std::optional<QString>& id) { container.notifier(selectionProvider).select(id); }
};

}  // namespace

TEST_F(DraftOwnership, SelectingAnotherLayerDropsAMaskDrawingButNotAPenOne) {
    select("a");
    draft().add(Vertex{QPointF(0.1, 0.1)}, QStringLiteral("a"));
    draft().add(Vertex{QPointF(0.2, 0.1)});
    EXPECT_EQ(draft().owner()->maskLayerId, std::optional<QString>("a")) << "the first point names the layer";
    select("a");
    EXPECT_EQ(points(), 2u);
    select("b");
    EXPECT_EQ(points(), 0u);
    EXPECT_FALSE(draft().owner());

    draft().add(Vertex{QPointF(0.1, 0.1)});
    select(std::nullopt);
    select("a");
    EXPECT_EQ(points(), 1u) << "a pen outline is not tied to a layer";
    EXPECT_EQ(draft().owner()->outputId, "out-1");
}

TEST_F(DraftOwnership, EditingAnotherOutputDropsEitherDrawing) {
    draft().add(Vertex{QPointF(0.1, 0.1)});
    controller().addOutput();
    EXPECT_EQ(points(), 0u);

    // Drawn on the new output, which an undo then takes away: the edited output falls back to
    // the first one, and the outline goes with its output.
    draft().add(Vertex{QPointF(0.1, 0.1)});
    draft().add(Vertex{QPointF(0.2, 0.1)});
    EXPECT_EQ(draft().owner()->outputId, "out-2");
    controller().undo();
    EXPECT_EQ(points(), 0u);
}
