#pragma once

#include "state/Notifier.h"

#include <QWidget>

#include <functional>

namespace brivon {

namespace state {
class Container;
}

// Makes the editor page a remote session is edited on: the editor screen; tests put their own.
using EditorPageFactory = std::function<QWidget*(state::Container&)>;

extern const state::StateProvider<EditorPageFactory> editorPageFactoryProvider;

}  // namespace brivon
