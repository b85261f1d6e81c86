/*
 * Starts with a factory that answers null, so it can be called before another is set.
 */
#include "EditorPageFactory.h"

namespace brivon {

const state::StateProvider<EditorPageFactory> editorPageFactoryProvider{
    "editorPageFactory", [](state::Container&) -> QWidget* { return nullptr; }};

}  // namespace brivon
