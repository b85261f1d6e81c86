/*
 * Defines the provider that holds the video export flag.
 */
#include "ExportingNotifier.h"

namespace brivon {

const state::NotifierProvider<ExportingNotifier> exportingProvider{"exporting"};

}  // namespace brivon
