/*
 * Checks the state behind the canvas tools without showing a canvas: the starting values, the life
 * of the pen and mask draft, the translated labels and the usage events. Tool and draft live in
 * separate notifiers of one container, and a change of tool reaches over and empties the draft.
 * Draft changes publish a new list and leave earlier ones as they were, so a list kept by a test
 * can be compared with later ones.
 */
#include "CanvasTestSupport.h"

#include "analytics/AnalyticsObserver.h"
#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "show/DraftNotifier.h"
#include "editor/canvas/TransformAction.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

class ToolState : public EditorFixture {
protected:
    CanvasToolNotifier& tool() { return container.notifier(canvasToolProvider); }
    DraftNotifier& draft() { return container.notifier(draftProvider); }
    Draft current() { return container.read(draftProvider); }
};

}  // namespace

TEST_F(ToolState, AnotherToolDropsTheDraftAndTheSameToolKeepsIt) {
    EXPECT_EQ(container.read(canvasToolProvider), CanvasTool::select);
    EXPECT_EQ(container.read(transformModeProvider), TransformMode::distort);
    EXPECT_EQ(container.read(shapeToolKindProvider), ShapeKind::quad);
    EXPECT_EQ(container.read(focusedVertexProvider), std::nullopt);
    EXPECT_EQ(current(), DraftNotifier::empty());

    // Setting pen a second time is no change of tool and keeps both vertices; going on to mask is
    // one and drops them.
    tool().set(CanvasTool::pen);
    draft().add(Vertex{QPointF(0.1, 0.1)});
    draft().add(Vertex{QPointF(0.2, 0.1)});
    tool().set(CanvasTool::pen);
    EXPECT_EQ(current()->size(), 2u);
    tool().set(CanvasTool::mask);
    EXPECT_EQ(current(), DraftNotifier::empty());
}

TEST_F(ToolState, EveryDraftChangePublishesANewList) {
    int heard = 0;
    // Listening does not call back by itself: the count is still 0 after the removal that follows.
    const state::Subscription subscription = container.listen(draftProvider, [&](const Draft&) { ++heard; });
    draft().removeLast();
    EXPECT_EQ(heard, 0) << "removing from the empty draft notifies nobody";
    EXPECT_EQ(current(), DraftNotifier::empty());

    const Vertex v{QPointF(0.3, 0.3)};
    const Draft one = draft().add(v);
    const Draft two = draft().add(v);
    EXPECT_NE(one, two) << "a new list even when the vertex repeats the last one";
    EXPECT_EQ(one->size(), 1u);
    // Replaces the last vertex and adds none, so the size stays 2. In a Vertex the incoming handle
    // comes before the outgoing one.
    const Draft updated = draft().updateLast(Vertex{QPointF(0.5, 0.5), QPointF(-0.1, 0), QPointF(0.1, 0)});
    EXPECT_EQ(updated->size(), 2u);
    EXPECT_TRUE(nearPoint(*updated->back().outHandle, QPointF(0.1, 0)));
    EXPECT_EQ(two->back().outHandle, std::nullopt) << "the earlier list is unchanged";
    draft().removeLast();
    EXPECT_EQ(current()->size(), 1u);
    draft().clear();
    EXPECT_EQ(current(), DraftNotifier::empty());
    // Two adds, one update, one removal and one clear make five; the removal from the empty draft
    // is not counted.
    EXPECT_EQ(heard, 5);
}

TEST_F(ToolState, LabelsInFourLanguages) {
    struct Case {
        const char* language;
        QString select, hand, mesh, reset;
    };
    const Case cases[] = {
        {"en", "Select (V)", "Hand — pan the view (H)", "Mesh", "Reset shape (rectangle)"},
        {"pt", "Selecionar (V)", "Mão — mover a vista (H)", "Malha", "Redefinir forma (retângulo)"},
        {"es", "Seleccionar (V)", "Mano — mover la vista (H)", "Malla", "Restablecer forma (rectángulo)"},
        {"it", "Seleziona (V)", "Mano — sposta la vista (H)", "Mesh", "Reimposta forma (rettangolo)"},
    };
    for (const Case& c : cases) {
        const auto l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
        EXPECT_EQ(canvasToolLabel(CanvasTool::select, *l10n), c.select);
        EXPECT_EQ(canvasToolLabel(CanvasTool::hand, *l10n), c.hand);
        EXPECT_EQ(transformModeLabel(TransformMode::mesh, *l10n), c.mesh);
        EXPECT_EQ(transformActionLabel(TransformAction::reset, *l10n), c.reset);
    }
}

// Builds its own container, because observers are handed over when a container is made.
TEST(ToolStateAnalytics, ToolShapeKindAndModeChangesAreUsageEvents) {
    auto analytics = std::make_shared<RecordingAnalytics>();
    auto observer = std::make_shared<AnalyticsObserver>();
    state::Container container({analyticsProvider.overrideWithValue(analytics)}, {observer});
    // The observer exists before the container, so it gets its way to the analytics afterwards,
    // ahead of the first change that is to be recorded.
    observer->setAnalytics([&container] { return container.read(analyticsProvider); });

    // Each value differs from its default and is set twice: six calls, but three events, since
    // repeating a value is no change.
    container.notifier(canvasToolProvider).set(CanvasTool::pen);
    container.notifier(canvasToolProvider).set(CanvasTool::pen);
    container.notifier(shapeToolKindProvider).set(ShapeKind::ellipse);
    container.notifier(shapeToolKindProvider).set(ShapeKind::ellipse);
    container.notifier(transformModeProvider).set(TransformMode::perspective);
    container.notifier(transformModeProvider).set(TransformMode::perspective);
    EXPECT_EQ(analytics->names(), (std::vector<QString>{"tool.pen", "tool.shape", "transform.perspective"}));
    // The event name says only that the shape kind changed; which kind it became is in the
    // properties.
    EXPECT_EQ(analytics->events[1].properties.value("kind").toString(), "ellipse");
}
