#pragma once

#include "model/OutputState.h"
#include "state/Notifier.h"
#include "state/Provider.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace brivon {

// While an export runs: its resolution and the output whose layers it exports; nothing otherwise.
// The export dialog writes both.
extern const state::StateProvider<std::optional<QSizeF>> exportResolutionProvider;
extern const state::StateProvider<std::optional<QString>> exportOutputProvider;
// While an export runs: the media files it leaves out because they cannot be read.
extern const state::StateProvider<QStringList> exportMissingMediaProvider;

// What the export surface draws while the exporting flag is set, nothing otherwise: the scene
// resolved at the playhead at a master level of 1, reduced to the exported output (else the
// selected one), without the media files it leaves out, audio-file modulations applied at the
// playhead, at the export resolution and with no transition (a paint change cuts, an opacity
// takes its value at once), shown normally and still, with the output state's video positions.
extern const state::Provider<OutputStatePtr> exportSurfaceStateProvider;

}  // namespace brivon
