/*
 * Defines the provider that shares the selected timeline clip.
 */
#include "SelectedClipNotifier.h"

namespace brivon {

const state::NotifierProvider<SelectedClipNotifier> selectedClipProvider{"selectedClip"};

}  // namespace brivon
