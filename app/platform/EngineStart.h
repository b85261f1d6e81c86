#pragma once

#include "state/ProviderBase.h"
#include "uiengine/Messenger.h"

#include <memory>
#include <vector>

class QWidget;

namespace brivon {

class MediaStore;

// The first step of every engine's start-up: its own media store, rooted in the user's documents
// folder. Raises when the platform names no documents folder, which stops the entrypoint.
std::shared_ptr<const MediaStore> initEngineMediaStore();

// What an engine's container holds from the start: the engine's end of its channels and the
// media store its entrypoint initialised.
std::vector<state::Override> engineOverrides(ui::Messenger messenger, std::shared_ptr<const MediaStore> store);

// Puts the app's root view on the engine's surface, filling it.
void mountOnSurface(QWidget& surface, QWidget* root);

}  // namespace brivon
