#pragma once

#include "state/Notifier.h"

#include <QString>

#include <optional>

namespace brivon {

// The selected timeline clip (a layer clip's or an audio clip's id), or none. Its writers set it
// directly; a change of the layer selection clears it.
class SelectedClipNotifier : public state::ValueNotifier<std::optional<QString>> {};

extern const state::NotifierProvider<SelectedClipNotifier> selectedClipProvider;

}  // namespace brivon
