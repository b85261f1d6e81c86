/*
 * Supplies the default page maker, which builds a new EditorScreen from the container on each
 * call.
 */
#include "EditorPageFactory.h"

#include "editor/screen/EditorScreen.h"

namespace brivon {

const state::StateProvider<EditorPageFactory> editorPageFactoryProvider{
    "editorPageFactory", [](state::Container& container) -> QWidget* { return new EditorScreen(container); }};

}  // namespace brivon
