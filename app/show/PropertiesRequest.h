#pragma once

#include "state/Notifier.h"

namespace brivon {

// A counter whose every change asks the editor screen to open the properties panel.
class PropertiesRequest : public state::Notifier<int> {
public:
    void request() { setState(state() + 1); }

protected:
    int build(state::Ref&) override { return 0; }
};

extern const state::NotifierProvider<PropertiesRequest> propertiesRequestProvider;

}  // namespace brivon
