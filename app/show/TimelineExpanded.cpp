/*
 * Defines the provider through which the timeline panel's expanded flag is read.
 */
#include "TimelineExpanded.h"

namespace brivon {

const state::NotifierProvider<TimelineExpanded> timelineExpandedProvider{"timelineExpanded"};

}  // namespace brivon
