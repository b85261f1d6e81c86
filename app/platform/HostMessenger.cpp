/*
 * Gives a default-built messenger wherever no override replaces it.
 */
#include "HostMessenger.h"

namespace brivon {

const state::Provider<ui::Messenger> hostMessengerProvider{"hostMessenger",
                                                           [](state::Ref&) { return ui::Messenger(); }};

}  // namespace brivon
