/*
 * Defines the provider that holds the undo and redo flags.
 */
#include "HistoryNotifier.h"

namespace brivon {

const state::NotifierProvider<HistoryNotifier> historyProvider{"history"};

}  // namespace brivon
