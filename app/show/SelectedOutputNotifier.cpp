/*
 * Switches the edited output and then checks the layer selection against it.
 */
#include "SelectedOutputNotifier.h"

#include "SceneNotifier.h"
#include "SelectionNotifier.h"

namespace brivon {

const state::NotifierProvider<SelectedOutputNotifier> selectedOutputProvider{"selectedOutput"};

void SelectedOutputNotifier::select(const QString& outputId) {
    if (outputId == state()) return;
    setState(outputId);
    const std::optional<QString> selected = ref().read(selectionProvider);
    if (!selected) return;
    // An id that names no layer gives null here and stays selected, as does a layer on the new
    // output.
    const QuadMappingPtr layer = ref().read(sceneProvider)->mappingById(*selected);
    if (layer && layer->outputId != outputId) ref().notifier(selectionProvider).select(std::nullopt);
}

}  // namespace brivon
