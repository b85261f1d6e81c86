#pragma once

#include "state/Notifier.h"

#include <QWidget>

#include <functional>

namespace brivon {

namespace state {
class Container;
}

// Makes the editor page a remote session is edited on; the shell sets it once the editor screen
// exists. Until then it makes nothing (null), and the remote screen opens no editor.
using EditorPageFactory = std::function<QWidget*(state::Container&)>;

extern const state::StateProvider<EditorPageFactory> editorPageFactoryProvider;

}  // namespace brivon
