/*
 * Applies the editor page's key presses to whatever is selected. Each edit first asks whether the
 * user is typing, then reads the selection and focused vertex from the container at that moment,
 * and writes through the scene or timeline notifiers. The object keeps no editing state of its
 * own, so the vertex focus that cycleVertex sets is what nudge and deleteSelected act on next.
 */
#include "KeyboardEditing.h"

#include "LastNudge.h"
#include "analytics/Analytics.h"
#include "show/SceneNotifier.h"
#include "show/SelectedClipNotifier.h"
#include "show/SelectionNotifier.h"
#include "show/CanvasToolProviders.h"
#include "show/TimelineEditor.h"
#include "platform/Clock.h"
#include "state/Container.h"

namespace brivon {

namespace {

constexpr qint64 nudgeBurstGapUs = 3'000'000;

}  // namespace

KeyboardEditing::KeyboardEditing(state::Container& container, std::function<bool()> typing)
    : container_(container), typing_(std::move(typing)) {}

void KeyboardEditing::nudge(const QPointF& offset) {
    if (typing_()) return;
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected) return;
    const std::optional<int> vertex = container_.read(focusedVertexProvider);
    const QDateTime now = container_.read(clockProvider)().toLocalTime();
    const QDateTime last = container_.read(lastNudgeProvider);
    // A gap of 3.001 s gives 3,001,000 and is recorded; exactly 3 s is not. The time is stored
    // after every nudge, recorded or not, so a held key stays one burst however long it lasts.
    if (last.msecsTo(now) * 1000 > nudgeBurstGapUs)
        container_.read(analyticsProvider)->track(QStringLiteral("use.nudge"), {{QStringLiteral("vertex"), vertex.has_value()}});
    container_.notifier(lastNudgeProvider).set(now);
    container_.notifier(sceneProvider).nudge(*selected, vertex, offset);
}

// With four vertices, delta 1 from vertex 3 gives 4, which is out of range and clears the focus;
// the next Tab starts at 0. Shift+Tab from no focus starts at 3. A selected group has no layer
// under its id, so nothing happens.
void KeyboardEditing::cycleVertex(int delta) {
    if (typing_()) return;
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected) return;
    const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(*selected);
    if (!layer) return;
    const int n = static_cast<int>(layer->shape->points().size());
    const std::optional<int> focused = container_.read(focusedVertexProvider);
    const int candidate = focused ? *focused + delta : (delta > 0 ? 0 : n - 1);
    container_.notifier(focusedVertexProvider)
        .set(candidate < 0 || candidate >= n ? std::nullopt : std::optional<int>(candidate));
}

void KeyboardEditing::deleteSelected() {
    if (typing_()) return;
    if (const std::optional<QString> clip = container_.read(selectedClipProvider)) {
        container_.read(timelineEditorProvider)->removeAnyClip(*clip);
        return;
    }
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected) return;
    const ScenePtr scene = container_.read(sceneProvider);
    SceneNotifier& controller = container_.notifier(sceneProvider);
    const QuadMappingPtr layer = scene->mappingById(*selected);
    // The lock guards the layer and its vertices alike, but not a selected clip, which was handled
    // above.
    if (layer && layer->locked) return;
    const std::optional<int> vertex = container_.read(focusedVertexProvider);
    if (layer && vertex) {
        const ShapeKind kind = layer->shape->kind;
        // Quads and ellipses never lose a single vertex, and a triangle would stop being a
        // polygon; for these the whole layer is removed below.
        if (kind != ShapeKind::quad && kind != ShapeKind::ellipse && layer->shape->points().size() > 3) {
            controller.removeVertex(layer->id, *vertex);
            // The old index would now point at another vertex, or past the end if the last one was
            // removed.
            container_.notifier(focusedVertexProvider).set(std::nullopt);
            return;
        }
    }
    if (layer)
        controller.remove(layer->id);
    else if (scene->groupById(*selected))
        controller.deleteGroup(*selected);
}

}  // namespace brivon
