#pragma once

#include "state/Notifier.h"

#include <QDateTime>

namespace brivon {

// The local time of the last keyboard nudge, kept for the engine's run; 1 January 2000 at first,
// so the first nudge always starts a new burst.
extern const state::StateProvider<QDateTime> lastNudgeProvider;

}  // namespace brivon
