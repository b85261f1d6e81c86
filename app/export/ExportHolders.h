#pragma once

#include "model/OutputState.h"
#include "state/Notifier.h"
#include "state/Provider.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace brivon {

// While an export runs: its resolution and the output whose layers it exports; nothing otherwise.
// The export dialog writes both.
extern const state::StateProvider<std::optional<QSizeF>> exportResolutionProvider;
extern const state::StateProvider<std::optional<QString>> exportOutputProvider;

// What the export surface draws while the exporting flag is set, nothing otherwise: the output
// state's scene reduced to the exported output (else the selected one), audio-file modulations
// applied at the playhead, at the export resolution, shown normally and still, with the output
// state's video positions.
extern const state::Provider<OutputStatePtr> exportSurfaceStateProvider;

}  // namespace brivon
