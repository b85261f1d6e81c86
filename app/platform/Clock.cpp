/*
 * Supplies the time as a callable, so each call reads the system clock afresh.
 */
#include "Clock.h"

namespace brivon {

const state::Provider<Clock> clockProvider{"clock", [](state::Ref&) { return Clock(&QDateTime::currentDateTimeUtc); }};

}  // namespace brivon
