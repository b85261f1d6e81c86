/*
 * Defines the single provider object through which L10n's message set is reached.
 */
#include "L10n.h"

namespace brivon {

const state::NotifierProvider<L10n> l10nProvider{"l10n"};

}  // namespace brivon
