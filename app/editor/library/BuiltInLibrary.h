#pragma once

#include "LibraryEffect.h"
#include "state/FutureProvider.h"

#include <QString>

namespace brivon {

// The asset that lists the built-in effects.
inline const QString builtInLibraryAsset = QStringLiteral("assets/library/library.json");

// The built-in effects of the catalogue file, in its order. Fails when the file cannot be read,
// is not JSON, has no "effects" list, or one entry misses a required key or holds another type.
LibraryEffects readBuiltInLibrary(const QString& file);

// The built-in effects, loaded once from the catalogue asset through the engine's media store.
extern const state::FutureProvider<LibraryEffects> libraryProvider;

}  // namespace brivon
