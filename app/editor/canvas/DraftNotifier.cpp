/*
 * Keeps the vertices of a drawing in progress as shared read-only lists. An edit copies the
 * current list, changes the copy and publishes it as the new state, so a list that a reader
 * already holds stays as it was. Each edit also returns the list that is then current.
 */
#include "DraftNotifier.h"

#include <stdexcept>

namespace brivon {

const state::NotifierProvider<DraftNotifier> draftProvider{"draft"};

const Draft& DraftNotifier::empty() {
    static const Draft none = std::make_shared<const std::vector<Vertex>>();
    return none;
}

Draft DraftNotifier::publish(std::vector<Vertex> vertices) {
    Draft next = std::make_shared<const std::vector<Vertex>>(std::move(vertices));
    setState(next);
    return next;
}

Draft DraftNotifier::add(const Vertex& vertex) {
    std::vector<Vertex> vertices = *state();
    vertices.push_back(vertex);
    return publish(std::move(vertices));
}

Draft DraftNotifier::removeLast() {
    // Nothing is published here, so readers that compare by identity see no change.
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
    setState(empty());
    return empty();
}

}  // namespace brivon
