/*
 * Changes the selection, clearing the selected clip first; selecting the same id again keeps the
 * clip.
 */
#include "SelectionNotifier.h"

#include "SelectedClipNotifier.h"

namespace brivon {

const state::NotifierProvider<SelectionNotifier> selectionProvider{"selection"};

void SelectionNotifier::select(const std::optional<QString>& id) {
    if (id != state()) ref().notifier(selectedClipProvider).set(std::nullopt);
    setState(id);
}

}  // namespace brivon
