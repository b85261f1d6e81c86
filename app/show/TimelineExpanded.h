#pragma once

#include "state/Notifier.h"

namespace brivon {

// Whether the timeline panel is expanded; true at first.
class TimelineExpanded : public state::Notifier<bool> {
public:
    bool toggle() {
        setState(!state());
        return state();
    }

protected:
    bool build(state::Ref&) override { return true; }
};

extern const state::NotifierProvider<TimelineExpanded> timelineExpandedProvider;

}  // namespace brivon
