/*
 * Each edit copies the current vertex list, changes the copy and hands it to publish, which routes
 * an emptied list to clear. The owner taken with the first vertex is kept beside the state, and
 * the listeners registered in build compare it with the selection and the edited output to decide
 * when the drawing is dropped.
 */
#include "DraftNotifier.h"

#include "DerivedScenes.h"
#include "SelectionNotifier.h"

#include <stdexcept>

namespace brivon {

const state::NotifierProvider<DraftNotifier> draftProvider{"draft"};

const Draft& DraftNotifier::empty() {
    static const Draft none = std::make_shared<const std::vector<Vertex>>();
    return none;
}

Draft DraftNotifier::build(state::Ref& ref) {
    owner_.reset();
    ref.listen(selectionProvider, [this](const std::optional<QString>& selected) {
        // A pen drawing has no mask layer, so selection changes leave it alone. Selecting nothing
        // also differs from a recorded layer and drops a mask drawing.
        if (owner_ && owner_->maskLayerId && selected != owner_->maskLayerId) clear();
    });
    ref.listen(editorSceneProvider, [this](const ScenePtr& scene) {
        if (owner_ && scene->outputs.front()->id != owner_->outputId) clear();
    });
    return empty();
}

QString DraftNotifier::editedOutput() const {
    return ref().read(editorSceneProvider)->outputs.front()->id;
}

Draft DraftNotifier::publish(std::vector<Vertex> vertices) {
    // Removing the only vertex ends here, so the owner goes with it.
    if (vertices.empty()) return clear();
    Draft next = std::make_shared<const std::vector<Vertex>>(std::move(vertices));
    setState(next);
    return next;
}

Draft DraftNotifier::add(const Vertex& vertex, const std::optional<QString>& maskLayerId) {
    // The layer given with later vertices is ignored.
    if (state()->empty()) owner_ = DraftOwner{editedOutput(), maskLayerId};
    std::vector<Vertex> vertices = *state();
    vertices.push_back(vertex);
    return publish(std::move(vertices));
}

Draft DraftNotifier::removeLast() {
    if (state()->empty()) return state();
    std::vector<Vertex> vertices = *state();
    vertices.pop_back();
    return publish(std::move(vertices));
}

Draft DraftNotifier::updateLast(const Vertex& vertex) {
    if (state()->empty()) throw std::logic_error("[editor] updateLast num rascunho vazio");
    std::vector<Vertex> vertices = *state();
    vertices.back() = vertex;
    return publish(std::move(vertices));
}

Draft DraftNotifier::clear() {
    owner_.reset();
    setState(empty());
    return empty();
}

}  // namespace brivon
